#include "app/documents/document_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "app/documents/document_columns.h"
#include "app/documents/document_database.h"
#include "app/documents/document_number.h"
#include "engine/components/engine_error.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace app::documents {

namespace {

// The engine's error code of a failure, whichever way it arrived; 0 when none.
int32_t NativeErrorOf(const std::exception& e) {
  if (const auto* vel = dynamic_cast<const vel::EVelException*>(&e)) return vel->NativeError();
  // A statement's write passes the check's own message on as a refused write.
  if (const auto* refused = dynamic_cast<const vel::EVelEngineError*>(&e))
    return vel::NativeErrorOfMessage(refused->ErrorText);
  return 0;
}

bool IsKeyViolationCode(int32_t native) { return native == 30319 || native == 30320; }

// Another workstation holds what the save needs: its table opened exclusively, a table,
// record or database lock the engine gave up waiting for. A statement that cannot open a
// table of its own says only "Cannot open table" (10303); on a save, whose tables all
// exist, that is another workstation's exclusive hold.
bool IsLockCode(int32_t native) {
  return native == vel::kErrCannotOpenTable || vel::IsLockError(native);
}

// The text between the first pair of single quotes of an engine message ("Field 'X': ...").
std::string QuotedName(const std::string& text) {
  const size_t open = text.find('\'');
  if (open == std::string::npos) return {};
  const size_t close = text.find('\'', open + 1);
  if (close == std::string::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

// Characters of a UTF-8 text: what a column of the CP874 file holds one byte each of.
size_t CharacterCount(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

bool IsKeyViolation(const std::exception& e) { return IsKeyViolationCode(NativeErrorOf(e)); }

void LockDocumentHeaders(DocumentDatabase& db, const std::string& header_table,
                         const std::string& inv_no) {
  // Any change inside a transaction takes the table's transaction lock before the statement
  // walks its rows, and keeps it to the commit or rollback, whether or not a row matches (a
  // new document, one deleted elsewhere). TOTAL is in every header table and in no index.
  db.Exec(" update " + header_table + " set total = total where inv_no =:plock_inv_no ",
          {{"plock_inv_no", Value::Text(inv_no)}});
}

std::string ValueTooLongMessage(const std::string& column, int32_t width) {
  return "ข้อมูล " + column + " ยาวเกิน " + std::to_string(width) +
         " ตัวอักษร ไม่สามารถบันทึกได้ ...";
}

std::string DocumentDeletedElsewhereMessage(const std::string& inv_no) {
  return std::string(kDocumentDeletedElsewhere) + " เลขที่ : " + inv_no;
}

std::string ValueNotStorableMessage(const std::string& field) {
  return "ข้อมูล " + field + " มีตัวอักษรที่บันทึกไม่ได้ ...";
}

SaveFailure ClassifySaveFailure(const std::exception& e) {
  if (dynamic_cast<const RowDeletedElsewhere*>(&e))
    return {SaveFailureKind::RowDeleted, e.what()};
  // Damage under whatever wrapper (a table that would not open says only 10303) is named
  // as damage, never as another workstation's lock.
  if (vel::IsDamage(e)) return {SaveFailureKind::Engine, vel::kDamageMessage};
  const int32_t native = NativeErrorOf(e);
  if (IsLockCode(native)) return {SaveFailureKind::Lock, kLockConflict};
  if (IsKeyViolationCode(native)) return {SaveFailureKind::DuplicateKey, kDuplicateKey};
  if (native == 20300) {
    // The field's name as the engine gives it: the column (upper case, as the schema
    // names it), or a parameter of the service's statements, "p" + the column.
    std::string field = QuotedName(e.what());
    if (field.size() > 1 && field[0] == 'p') field.erase(0, 1);
    for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {SaveFailureKind::ValueTooLong, ValueNotStorableMessage(field), field};
  }
  if (native == 20056)
    // Values are measured against their columns before a save; this one slipped past.
    return {SaveFailureKind::ValueTooLong, kValueTooLong};
  // The engine's words go to the window: in Thai for a full disk, and never with the data
  // folder's path.
  if (vel::IsDiskFull(e)) return {SaveFailureKind::Engine, vel::kDiskFullMessage};
  if (vel::IsOutOfSessionSlots(e)) return {SaveFailureKind::Engine, vel::kNoSessionSlotMessage};
  return {SaveFailureKind::Engine, std::string(kEngineFailure) + vel::WithoutFolders(e.what())};
}

namespace {

Value Text(const std::string& s) { return Value::Text(s); }
Value Float(double d) { return Value::Float(d); }
Value Int(int64_t i) { return Value::Int(i); }

// The value of a row's member as a statement parameter.
template <typename Row>
Value ParamOf(const Row& row, const DocumentColumn<Row>& column) {
  return std::visit(
      [&row](auto member) -> Value {
        using Member = std::remove_cvref_t<decltype(row.*member)>;
        if constexpr (std::is_same_v<Member, std::string>) return Text(row.*member);
        else if constexpr (std::is_same_v<Member, double>) return Float(row.*member);
        else return Int(row.*member);
      },
      column.member);
}

// A column name as the statements write it.
std::string Lower(const char* name) {
  std::string s = name;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A header's columns with their values: the 35 every header table has, and the sales-only
// ones for invoice (SEND belongs to the delivery handler; FG_SEND is set at insert only).
Params HeaderColumns(const DocumentHeader& h, bool sales, bool insert) {
  Params p;
  for (const DocumentColumn<DocumentHeader>& c : HeaderColumnTable())
    if (c.WrittenBy(sales, insert)) p.push_back({Lower(c.name), ParamOf(h, c)});
  return p;
}

// A line's columns with their values, all but its key.
Params LineColumns(const DocumentLine& l) {
  Params p;
  for (const DocumentColumn<DocumentLine>& c : LineColumnTable())
    if (c.WrittenBy(true, true)) p.push_back({Lower(c.name), ParamOf(l, c)});
  return p;
}

// Parameters are named "p" + column, as the windows' statements name them.
std::string InsertSql(const std::string& table, const Params& columns) {
  std::string names, values;
  for (const auto& [column, value] : columns) {
    if (!names.empty()) {
      names += ",";
      values += ",";
    }
    names += column;
    values += ":p" + column;
  }
  return " insert into " + table + " (" + names + ") values (" + values + ") ";
}

std::string UpdateSql(const std::string& table, const Params& columns, const std::string& key) {
  std::string pairs;
  for (const auto& [column, value] : columns) {
    if (column == key) continue;
    if (!pairs.empty()) pairs += ",";
    pairs += column + "=:p" + column;
  }
  return " update " + table + " set " + pairs + " where " + key + " =:p" + key + " ";
}

Params Prefixed(const Params& columns) {
  Params p;
  p.reserve(columns.size());
  for (const auto& [column, value] : columns) p.push_back({"p" + column, value});
  return p;
}

Params SendColumns(const std::string& inv_no, const DeliveryRow& d) {
  return {
      {"inv_no", Text(inv_no)},        {"send_name", Text(d.send_name)},
      {"send_add1", Text(d.send_add1)}, {"send_add2", Text(d.send_add2)},
      {"send_add4", Text(d.send_add4)}, {"send_zip", Text(d.send_zip)},
      {"send_tel", Text(d.send_tel)},   {"send_mobile", Text(d.send_mobile)},
      {"send_fax", Text(d.send_fax)},   {"send_map", Text(d.send_map)},
  };
}

// The field of a column as the window labels it (the column's name when none does).
std::string LabelOf(const DocumentContext& ctx, const std::string& column) {
  const std::string label = ctx.field_label ? ctx.field_label(column) : std::string();
  return label.empty() ? column : label;
}

// What the person is told of a failed write, its field named as the window labels it.
std::string FailureMessage(const std::exception& e, const DocumentContext& ctx) {
  const SaveFailure failure = ClassifySaveFailure(e);
  if (failure.kind == SaveFailureKind::ValueTooLong && !failure.field.empty())
    return ValueNotStorableMessage(LabelOf(ctx, failure.field));
  return failure.message;
}

// The message naming the first value of columns that its column in table cannot hold
// (more characters than the schema's width); empty when every value fits. Checked before
// the save: the engine's own refusal names no column.
std::string TooLongValue(DocumentDatabase& db, const std::string& table, const Params& columns,
                         const DocumentContext& ctx) {
  const std::map<std::string, int32_t>* read = nullptr;
  try {
    read = &db.TextWidths(table);
  } catch (const std::exception&) {
    // The schema cannot be read now (another workstation holds the table): the save
    // itself meets the same refusal and says so in its own words.
    return {};
  }
  const std::map<std::string, int32_t>& widths = *read;
  for (const auto& [column, value] : columns) {
    if (value.IsNull() || value.kind() != Value::Kind::Text) continue;
    std::string upper = column;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = widths.find(upper);
    if (it == widths.end() || it->second <= 0) continue;
    if (CharacterCount(value.AsString()) > static_cast<size_t>(it->second))
      return ValueTooLongMessage(LabelOf(ctx, upper), it->second);
  }
  return {};
}

// A rule the save met inside its transaction (after the stored lines were read): rolled
// back, and the person is told why.
class SaveRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write from a screen that read the document (or the line) before another till saved it.
class ChangedElsewhere : public SaveRefusal {
 public:
  explicit ChangedElsewhere(Elsewhere what = Elsewhere::DocumentChanged)
      : SaveRefusal(what == Elsewhere::LineChanged ? kLineChangedElsewhere
                                                   : kDocumentChangedElsewhere),
        reason(what) {}
  Elsewhere reason;
};

// What another till did that refused a write, as the failure carries it; None for any
// other failure.
Elsewhere ElsewhereOf(const std::exception& e) {
  if (const auto* changed = dynamic_cast<const ChangedElsewhere*>(&e)) return changed->reason;
  if (const auto* deleted = dynamic_cast<const RowDeletedElsewhere*>(&e)) return deleted->reason();
  return Elsewhere::None;
}

// Throws the refusal of a line save or delete whose line (stored: as read under the locks)
// another till saved since the panel or screen showed it.
void CheckShownLine(const DocumentContext& ctx, const DocumentLine& stored) {
  if (ctx.shown_line && LineChangedSince(*ctx.shown_line, stored))
    throw ChangedElsewhere(Elsewhere::LineChanged);
}

// The rights check of a write, inside its transaction, once it holds its locks: an account
// another till deleted or demoted while this write waited for them refuses it.
void CheckRights(const DocumentContext& ctx) {
  if (!ctx.rights_refusal) return;
  const std::string refusal = ctx.rights_refusal();
  if (!refusal.empty()) throw SaveRefusal(refusal);
}


// A header discount in baht larger than what the lines come to would make the amount due
// negative on the printed document.
bool DiscountExceedsTotal(double header_discount, const DocumentTotals& totals) {
  return RoundMoney(header_discount) > RoundMoney(totals.total);
}

// The header discount a line save or delete works the totals out with, from the stored
// header: the discount it has taken (DISCOUNT), or while a lump-sum document has taken none,
// the standing one typed before its lines (CUST_DISC), taken by the first total that bears
// it.
double LineWriteDiscount(int mode, const DocumentHeader& stored) {
  return IsVatMode(mode) || stored.discount != 0 ? stored.discount : stored.cust_disc;
}

// Rewrites a header's totals (a line save or delete); the rows it changed.
int64_t WriteHeaderTotals(DocumentDatabase& db, int mode, const std::string& inv_no,
                          const DocumentTotals& totals) {
  Params p{{"ptotal", Float(totals.total)},
           {"pdiscount", Float(totals.discount)},
           {"ptax", Float(totals.tax)},
           {"psum_total", Float(totals.sum_total)},
           {"pinv_no", Text(inv_no)}};
  std::string set = "total=:ptotal,discount=:pdiscount,tax=:ptax,sum_total=:psum_total";
  if (IsSaleMode(mode)) {
    set += ",after_disc=:pafter_disc";
    p.push_back({"pafter_disc", Float(totals.after_disc)});
  }
  return db.Exec(std::string(" update ") + ModeInfo(mode).header_table + " set " + set +
                     " where inv_no =:pinv_no ",
                 p);
}

// A stored row read into its value type, column by column.
template <typename Row>
Row FromRow(const ValueRow& r, const std::vector<DocumentColumn<Row>>& columns) {
  return ReadColumns(
      columns, [&r](const char* c) { return TextOf(r, c); },
      [&r](const char* c) { return std::optional<double>(NumberOf(r, c)); },
      [&r](const char* c) { return IntegerOf(r, c); });
}

DocumentHeader HeaderFromRow(const ValueRow& r) { return FromRow(r, HeaderColumnTable()); }
DocumentLine LineFromRow(const ValueRow& r) { return FromRow(r, LineColumnTable()); }

// The delivery place a header save writes, as stored in the send row (all empty when the
// sale has none).
DeliveryRow StoredDelivery(DocumentDatabase& db, const std::string& inv_no) {
  const std::vector<ValueRow> rows =
      db.Select(" select * from send where inv_no =:pinv_no ", {{"pinv_no", Text(inv_no)}});
  return rows.empty() ? DeliveryRow() : FromRow(rows.front(), DeliveryColumnTable());
}

// A line as the stock rules see it: a stored line with STK_POST 0 never moved stock.
StockLine StockLineOf(const DocumentLine& l) {
  return {l.pro_no, l.pro_qty, l.cut_stock, l.typed_item || l.stk_post == 0};
}

// How many rounds a line save or delete makes when the stored line it decides on changes
// product while it waits for its locks, each time to a product it did not lock first.
// Each round waits for the other till's commit, so more rounds only keep the person at
// the screen waiting on a line that another till keeps changing.
constexpr int kLockRounds = 3;

}  // namespace

DocumentService::DocumentService(DocumentDatabase& db, DocumentPrompts* prompts)
    : db_(db), prompts_(prompts), stock_(db.Name()) {}

namespace {

// Shows a message (when there is someone to show it to) and keeps it as the last one.
struct Shower {
  DocumentPrompts* prompts;
  SaveOutcome& outcome;
  void operator()(const std::string& text) {
    outcome.message = text;
    if (prompts) prompts->Message(text);
  }
};

}  // namespace

std::string DocumentService::SeriesHeadOf(int mode, const std::optional<std::string>& known) {
  const DocumentMode& info = ModeInfo(mode);
  if (known) return SeriesHead(mode, *known);
  std::string prefix;
  if (info.prefix_column) {
    // The column name is the mode table's constant, never typed input.
    auto rows = db_.Select(std::string(" select ") + info.prefix_column + " from prismsys ");
    if (!rows.empty()) prefix = TextOf(rows.front(), info.prefix_column);
  }
  return SeriesHead(mode, prefix);
}

std::string DocumentService::LastNumberOfSeries(int mode, const std::string& head) {
  // The series' numbers share the head and a six-digit running part, so the text order is
  // the numeric order and the unique INV_NO index ("<table>_inv_no") holds the last one at
  // the end of the series' range.
  const std::string table = ModeInfo(mode).header_table;
  std::string last = db_.LastKeyInRange(table, table + "_inv_no", head, head + "999999");
  return Characters(last, 1, 5) == head ? last : std::string();
}

std::string DocumentService::LastDocumentNumber(int mode) {
  return LastNumberOfSeries(mode, SeriesHeadOf(mode));
}

// The AUTO values the database gave the lines just inserted: they are the document's
// highest, in insertion order.
void DocumentService::FetchNewLineIds(int mode, const std::string& inv_no,
                                      std::vector<DocumentLine*>& inserted) {
  if (inserted.empty()) return;
  auto rows = db_.Select(std::string(" select auto from ") + ModeInfo(mode).line_table +
                             " where inv_no =:pinv_no order by auto ",
                         {{"pinv_no", Text(inv_no)}});
  size_t first = rows.size() >= inserted.size() ? rows.size() - inserted.size() : 0;
  for (size_t i = 0; i < inserted.size() && first + i < rows.size(); ++i)
    inserted[i]->auto_id = IntegerOf(rows[first + i], "AUTO");
}

SaveOutcome DocumentService::SaveHeader(const DocumentContext& ctx, DocumentHeader& header,
                                        const DeliveryRow* delivery, bool is_new) {
  std::vector<DocumentLine> none;
  return SaveDocument(ctx, header, none, delivery, is_new);
}

SaveOutcome DocumentService::SaveDocument(const DocumentContext& ctx, DocumentHeader& header,
                                          std::vector<DocumentLine>& lines,
                                          const DeliveryRow* delivery, bool is_new) {
  SaveOutcome outcome;
  Shower show{prompts_, outcome};
  const DocumentMode& info = ModeInfo(ctx.mode);
  const bool sales = IsSaleMode(ctx.mode);

  for (const DocumentLine& line : lines) {
    if (!IsValidLineDiscount(line.discount)) {
      show(kDiscountOutOfRange);
      outcome.status = SaveStatus::Refused;
      return outcome;
    }
  }

  // Every value must fit its column: a value too long would fail the save the same way
  // however often it was tried.
  std::string too_long = TooLongValue(db_, info.header_table, HeaderColumns(header, sales, is_new), ctx);
  for (const DocumentLine& line : lines)
    if (too_long.empty()) too_long = TooLongValue(db_, info.line_table, LineColumns(line), ctx);
  if (too_long.empty() && sales && delivery)
    too_long = TooLongValue(db_, "send", SendColumns(header.inv_no, *delivery), ctx);
  if (!too_long.empty()) {
    show(too_long);
    outcome.status = SaveStatus::Refused;
    return outcome;
  }

  std::string head;
  std::string first_typed = kFirstNumberDefault;
  if (is_new) {
    try {
      head = SeriesHeadOf(ctx.mode, ctx.prefix);
      // The first number of a series is asked before the transaction: no question may
      // wait on the person at the screen while the save holds the file's locks.
      if (LastNumberOfSeries(ctx.mode, head).empty()) {
        if (prompts_) {
          std::optional<std::string> answer =
              prompts_->Input(kFirstNumberCaption, kFirstNumberPrompt, kFirstNumberDefault);
          if (answer) first_typed = *answer;
        }
        for (const std::string& m : CheckFirstNumber(first_typed)) show(m);
      }
    } catch (const std::exception&) {
      show(kAllocationFailed);
      show(kSaveRefused);
      outcome.status = SaveStatus::Refused;
      return outcome;
    }
  }

  DocumentHeader saved;
  std::vector<DocumentLine> saved_lines;
  for (int attempt = 1;; ++attempt) {
    saved = header;
    saved_lines = lines;
    try {
      db_.StartTransaction();
      // The header table's lock before anything of the document is read: a line save or
      // delete, another header save, a delete or a billing save of it at another till
      // either committed before this or waits for this commit, so the lines, the flags and
      // the number read below stay as read until this save is written.
      LockDocumentHeaders(db_, info.header_table, is_new ? head : saved.inv_no);
      CheckRights(ctx);
      if (is_new) {
        // Taken inside the transaction; the unique index refuses it if another
        // workstation commits the same number first, and the save then runs again.
        std::string last = LastNumberOfSeries(ctx.mode, head);
        NextNumber next =
            last.empty() ? FirstNumberOfSeries(head, first_typed) : NumberAfter(head, last);
        if (!next.number) {
          db_.Rollback();
          if (!next.message.empty()) show(next.message);
          show(kSaveRefused);
          outcome.status = SaveStatus::Refused;
          return outcome;
        }
        saved.inv_no = *next.number;
        saved.inv_type = ModeDigit(ctx.mode);
        if (sales) saved.fg_send = "0";
      }
      saved.p_bill = BillingKey(saved.due_date, saved.inv_no, saved.cust_no);
      // A document already billed or collected keeps its flags when it is edited; only a
      // change to or from cash, which settles or reopens it, sets them again. Otherwise the
      // save does not write them at all: the billing window owns them.
      std::optional<DocumentHeader> stored;
      if (!is_new) {
        stored = StoredDocument(ctx, saved.inv_no);
        // Written over a header another till saved since the screen read it, the save
        // would undo that change unseen (a discount, a date, the party).
        if (ctx.shown && HeaderChangedSince(*ctx.shown, *stored)) throw ChangedElsewhere();
        // The delivery place is written with the header: another till's saved since the
        // screen read it would be undone the same way (the goods sent to the old address).
        if (sales && delivery && ctx.shown_delivery &&
            StoredDelivery(db_, saved.inv_no) != *ctx.shown_delivery)
          throw ChangedElsewhere();
      }
      const bool sets_flags =
          !stored || (stored->cust_cre == kCashTerm) != (saved.cust_cre == kCashTerm);
      if (sets_flags) {
        saved.fg_bill = 0;
        saved.fg_ok = saved.cust_cre == kCashTerm ? kSettled : kOpen;
      } else {
        saved.fg_bill = stored->fg_bill;
        saved.fg_ok = stored->fg_ok;
      }

      // The lines as they will be stored, and with them the header's totals.
      std::vector<DocumentLine> all_lines;
      if (!is_new) {
        for (DocumentLine& stored : LoadLines(ctx.mode, saved.inv_no)) {
          bool replaced = false;
          for (const DocumentLine& l : saved_lines)
            if (l.auto_id != 0 && l.auto_id == stored.auto_id) replaced = true;
          if (!replaced) all_lines.push_back(std::move(stored));
        }
      }
      for (DocumentLine& l : saved_lines) {
        l.inv_no = saved.inv_no;
        l.stk_post = l.typed_item ? 0 : info.stk_post;
        if (sales) l.v_status = ctx.type_vat;
        ApplyLineAmounts(ctx.mode, ctx.type_vat, l);
        all_lines.push_back(l);
      }
      // A document without lines has nothing to discount: it takes none (CUST_DISC keeps
      // what was typed, and the header's next save with lines checks it against their
      // total), so its amount due is never below zero.
      saved.cust_disc = RoundMoney(saved.cust_disc);
      const double discount = all_lines.empty() ? 0 : saved.cust_disc;
      const DocumentTotals totals =
          ComputeDocumentTotals(ctx.mode, ctx.type_vat, all_lines, discount);
      if (DiscountExceedsTotal(discount, totals)) throw SaveRefusal(kHeaderDiscountTooLarge);
      ApplyTotals(totals, saved);

      Params columns = HeaderColumns(saved, sales, is_new);
      if (!sets_flags)
        std::erase_if(columns,
                      [](const auto& c) { return c.first == "fg_ok" || c.first == "fg_bill"; });
      if (is_new) {
        db_.Exec(InsertSql(info.header_table, columns), Prefixed(columns));
      } else if (db_.Exec(UpdateSql(info.header_table, columns, "inv_no"), Prefixed(columns)) ==
                 0) {
        throw RowDeletedElsewhere(DocumentDeletedElsewhereMessage(saved.inv_no));
      }

      std::vector<DocumentLine*> inserted;
      for (DocumentLine& l : saved_lines) {
        Params lc = LineColumns(l);
        if (l.auto_id == 0) {
          db_.Exec(InsertSql(info.line_table, lc), Prefixed(lc));
          inserted.push_back(&l);
        } else {
          lc.push_back({"auto", Int(l.auto_id)});
          if (db_.Exec(UpdateSql(info.line_table, lc, "auto"), Prefixed(lc)) == 0)
            throw RowDeletedElsewhere(kLineDeletedElsewhere);
        }
      }
      FetchNewLineIds(ctx.mode, saved.inv_no, inserted);

      if (sales && delivery) {
        const Params send = SendColumns(saved.inv_no, *delivery);
        int64_t updated = 0;
        if (!is_new) updated = db_.Exec(UpdateSql("send", send, "inv_no"), Prefixed(send));
        if (is_new || updated == 0) db_.Exec(InsertSql("send", send), Prefixed(send));
      }
      db_.Commit();
      header = saved;
      lines = saved_lines;
      outcome.status = SaveStatus::Saved;
      outcome.inv_no = saved.inv_no;
      return outcome;
    } catch (const std::exception& e) {
      try {
        db_.Rollback();
      } catch (...) {
        // The failure already says what went wrong.
      }
      if (dynamic_cast<const SaveRefusal*>(&e)) {
        show(e.what());
        outcome.elsewhere = ElsewhereOf(e);
        outcome.status = SaveStatus::Refused;
        return outcome;
      }
      if (is_new && IsKeyViolation(e)) {
        if (attempt < kNumberAttempts) continue;
        show(kAllocationFailed);
        show(kSaveRefused);
        outcome.status = SaveStatus::Failed;
        return outcome;
      }
      show(FailureMessage(e, ctx));
      outcome.elsewhere = ElsewhereOf(e);
      outcome.status = SaveStatus::Failed;
      return outcome;
    }
  }
}

SaveOutcome DocumentService::SaveLine(const DocumentContext& ctx, const std::string& inv_no,
                                      DocumentLine& line) {
  SaveOutcome outcome;
  Shower show{prompts_, outcome};
  const DocumentMode& info = ModeInfo(ctx.mode);
  if (!IsValidLineDiscount(line.discount)) {
    show(kDiscountOutOfRange);
    outcome.status = SaveStatus::Refused;
    return outcome;
  }
  DocumentLine saved = line;
  saved.inv_no = line.auto_id == 0 ? inv_no : line.inv_no.empty() ? inv_no : line.inv_no;
  saved.stk_post = line.typed_item ? 0 : info.stk_post;
  if (IsSaleMode(ctx.mode)) saved.v_status = ctx.type_vat;
  ApplyLineAmounts(ctx.mode, ctx.type_vat, saved);
  // The general window keeps the product's mean purchase price with the line, in its
  // transaction: the product's lock comes first with the others.
  const std::string priced = ctx.window == DocumentWindow::General ? saved.pro_no : std::string();
  try {
    const std::string too_long = TooLongValue(db_, info.line_table, LineColumns(saved), ctx);
    if (!too_long.empty()) {
      show(too_long);
      outcome.status = SaveStatus::Refused;
      return outcome;
    }
    // The stored line as last read: it names the products whose locks come first.
    std::optional<StockLine> guess;
    bool guessed = saved.auto_id == 0;
    DocumentHeader stored;
    for (int round = 1;; ++round) {
      db_.StartTransaction();
      if (!guessed) {
        if (const std::optional<DocumentLine> before = LoadLine(ctx.mode, saved.auto_id))
          guess = StockLineOf(*before);
        guessed = true;
      }
      const std::vector<std::string> locked =
          LockLineWrite(ctx.mode, inv_no,
                        LineSaveDecision(ctx.window, ctx.mode, StockLineOf(saved), guess), priced);
      // Under the locks: the header must still be the one the screen read (a line of a
      // document another workstation deleted would be stored without it, or in the new
      // document of the number), and the line is decided on as it is stored now.
      stored = StoredDocument(ctx, inv_no);
      std::optional<StockLine> stored_line;
      if (saved.auto_id != 0) {
        const std::optional<DocumentLine> before = LoadLine(ctx.mode, saved.auto_id);
        if (!before) throw RowDeletedElsewhere(kLineDeletedElsewhere, Elsewhere::LineGone);
        // Written whole over another till's save of the line, the edit would undo it unseen
        // (a quantity, a price, a serial number).
        CheckShownLine(ctx, *before);
        stored_line = StockLineOf(*before);
      }
      const StockDecision decision =
          LineSaveDecision(ctx.window, ctx.mode, StockLineOf(saved), stored_line);
      if (!LocksCover(locked, decision)) {
        if (round == kLockRounds) throw SaveRefusal(kLineChangedMeanwhile);
        db_.Rollback();
        guess = stored_line;
        continue;
      }
      CheckRights(ctx);
      // The stock the window checked may have been sold or taken back at another
      // workstation since: the decision is made again here.
      DecideStock(decision);
      break;
    }
    Params lc = LineColumns(saved);
    if (saved.auto_id == 0) {
      db_.Exec(InsertSql(info.line_table, lc), Prefixed(lc));
      std::vector<DocumentLine*> inserted{&saved};
      FetchNewLineIds(ctx.mode, saved.inv_no, inserted);
    } else {
      lc.erase(lc.begin());  // an edited line keeps its INV_NO
      lc.push_back({"auto", Int(saved.auto_id)});
      if (db_.Exec(UpdateSql(info.line_table, lc, "auto"), Prefixed(lc)) == 0)
        throw RowDeletedElsewhere(kLineDeletedElsewhere, Elsewhere::LineGone);
    }
    const std::vector<DocumentLine> lines = LoadLines(ctx.mode, inv_no);
    const double discount = LineWriteDiscount(ctx.mode, stored);
    DocumentTotals totals = ComputeDocumentTotals(ctx.mode, ctx.type_vat, lines, discount);
    if (DiscountExceedsTotal(discount, totals)) {
      // A lump-sum document's discount typed before its lines (the customer's standing
      // discount, stored in CUST_DISC and not yet taken) waits for a total that bears it;
      // a discount already taken may not be left above the total.
      if (IsVatMode(ctx.mode) || stored.discount != 0)
        throw SaveRefusal(line.auto_id == 0 ? kHeaderDiscountTooLarge : kLowerDiscountFirst);
      totals = ComputeDocumentTotals(ctx.mode, ctx.type_vat, lines, 0);
    }
    if (WriteHeaderTotals(db_, ctx.mode, inv_no, totals) == 0)
      throw RowDeletedElsewhere(DocumentDeletedElsewhereMessage(inv_no));
    // Worked out from the purchase lines as this transaction holds them, under the
    // product's lock: another till's purchase line of the product is in it or waits.
    if (!priced.empty()) UpdateMeanPurchasePrice(priced);
    db_.Commit();
  } catch (const std::exception& e) {
    try {
      db_.Rollback();
    } catch (...) {
    }
    const bool refused = dynamic_cast<const SaveRefusal*>(&e) != nullptr;
    show(refused ? std::string(e.what()) : FailureMessage(e, ctx));
    outcome.elsewhere = ElsewhereOf(e);
    outcome.status = refused ? SaveStatus::Refused : SaveStatus::Failed;
    return outcome;
  }
  line = saved;
  outcome.status = SaveStatus::Saved;
  outcome.inv_no = inv_no;
  outcome.auto_id = saved.auto_id;
  return outcome;
}

SaveOutcome DocumentService::DeleteLine(const DocumentContext& ctx, const std::string& inv_no,
                                        const DocumentLine& line) {
  SaveOutcome outcome;
  Shower show{prompts_, outcome};
  const DocumentMode& info = ModeInfo(ctx.mode);
  try {
    // Taking back a purchase that was already sold would leave the stock below zero; only
    // the stock-in modes put stock there in the first place. Decided under the locks on the
    // line and the sales as they stand now (a line already gone deletes nothing).
    std::optional<DocumentLine> stored = std::nullopt;
    std::optional<DocumentHeader> header = std::nullopt;
    bool guessed = false;
    for (int round = 1;; ++round) {
      db_.StartTransaction();
      if (!guessed) {
        stored = LoadLine(ctx.mode, line.auto_id);
        guessed = true;
      }
      const std::vector<std::string> locked = LockLineWrite(
          ctx.mode, inv_no,
          stored ? LineDeleteDecision(ctx.window, ctx.mode, StockLineOf(*stored))
                 : StockDecision{});
      // A document deleted elsewhere, or another document that took its number, is refused
      // as deleted, naming it: the person is told rather than the window moving on silently.
      header = StoredDocument(ctx, inv_no);
      stored = LoadLine(ctx.mode, line.auto_id);
      // A line another till changed since the screen showed it is not what the person
      // chose to delete.
      if (stored) CheckShownLine(ctx, *stored);
      const StockDecision decision =
          stored ? LineDeleteDecision(ctx.window, ctx.mode, StockLineOf(*stored)) : StockDecision{};
      if (!LocksCover(locked, decision)) {
        if (round == kLockRounds) throw SaveRefusal(kLineChangedMeanwhile);
        db_.Rollback();
        continue;
      }
      CheckRights(ctx);
      DecideStock(decision);
      break;
    }
    db_.Exec(std::string(" delete from ") + info.line_table + " where auto =:q_inv_id ",
             {{"q_inv_id", Int(line.auto_id)}});
    const double discount = header->discount;
    DocumentTotals totals =
        ComputeDocumentTotals(ctx.mode, ctx.type_vat, LoadLines(ctx.mode, inv_no), discount);
    // The discount must be lowered first: what is left would come to less than nothing.
    if (DiscountExceedsTotal(discount, totals)) throw SaveRefusal(kLowerDiscountFirst);
    WriteHeaderTotals(db_, ctx.mode, inv_no, totals);
    db_.Commit();
  } catch (const std::exception& e) {
    try {
      db_.Rollback();
    } catch (...) {
    }
    // A refusal says why; any other failure is quiet: the line stays and the window shows it.
    outcome.elsewhere = ElsewhereOf(e);
    if (dynamic_cast<const SaveRefusal*>(&e) || outcome.elsewhere != Elsewhere::None) {
      show(e.what());
      outcome.status = SaveStatus::Refused;
      return outcome;
    }
    outcome.status = SaveStatus::Failed;
    return outcome;
  }
  outcome.status = SaveStatus::Saved;
  outcome.inv_no = inv_no;
  return outcome;
}

SaveOutcome DocumentService::DeleteDocument(const DocumentContext& ctx,
                                            const std::string& inv_no) {
  SaveOutcome outcome;
  Shower show{prompts_, outcome};
  const DocumentMode& info = ModeInfo(ctx.mode);
  try {
    db_.StartTransaction();
    // Every line save or delete takes this lock before it writes a line: a line another
    // till saves is committed before the count below, or waits and then finds no header.
    LockDocumentHeaders(db_, info.header_table, inv_no);
    // A document already gone has nothing left to delete; another document that took its
    // number (another till's new one) is not the one the screen read.
    ShownDocument(ctx, inv_no);
    CheckRights(ctx);
    auto rows = db_.Select(std::string(" select count(*) as n from ") + info.line_table +
                               " where inv_no =:pinv_no ",
                           {{"pinv_no", Text(inv_no)}});
    if (!rows.empty() && IntegerOf(rows.front(), "N") > 0) {
      db_.Rollback();
      show(kDocumentHasLines);
      outcome.status = SaveStatus::Refused;
      return outcome;
    }
    db_.Exec(std::string(" delete from ") + info.header_table + " where inv_no =:d_inv_no ",
             {{"d_inv_no", Text(inv_no)}});
    if (IsSaleMode(ctx.mode))
      db_.Exec(" delete from send where inv_no =:d_inv_no ", {{"d_inv_no", Text(inv_no)}});
    db_.Commit();
  } catch (const std::exception& e) {
    try {
      db_.Rollback();
    } catch (...) {
    }
    outcome.elsewhere = ElsewhereOf(e);
    if (dynamic_cast<const SaveRefusal*>(&e) || outcome.elsewhere != Elsewhere::None) {
      show(e.what());
      outcome.status = SaveStatus::Refused;
      return outcome;
    }
    show(kDeleteFailed);
    outcome.status = SaveStatus::Failed;
    return outcome;
  }
  outcome.status = SaveStatus::Saved;
  outcome.inv_no = inv_no;
  return outcome;
}

std::optional<DocumentHeader> DocumentService::ShownDocument(const DocumentContext& ctx,
                                                             const std::string& inv_no) {
  std::optional<DocumentHeader> stored = LoadHeader(ctx.mode, inv_no);
  if (!stored || !ctx.shown) return stored;
  switch (WhatBecameOf(*ctx.shown, stored)) {
    case Elsewhere::None:
      return stored;
    // The document the screen read, its date or party saved at another till since: the
    // write would go on from a screen that no longer shows it.
    case Elsewhere::DocumentChanged:
      throw ChangedElsewhere();
    default:
      throw RowDeletedElsewhere(DocumentDeletedElsewhereMessage(inv_no));
  }
}

DocumentHeader DocumentService::StoredDocument(const DocumentContext& ctx,
                                               const std::string& inv_no) {
  std::optional<DocumentHeader> stored = ShownDocument(ctx, inv_no);
  if (!stored) throw RowDeletedElsewhere(DocumentDeletedElsewhereMessage(inv_no));
  return *stored;
}

std::optional<DocumentHeader> DocumentService::LoadHeader(int mode, const std::string& inv_no) {
  auto rows = db_.Select(std::string(" select * from ") + ModeInfo(mode).header_table +
                             " where inv_no =:pinv_no ",
                         {{"pinv_no", Text(inv_no)}});
  if (rows.empty()) return std::nullopt;
  return HeaderFromRow(rows.front());
}

bool DocumentService::HeaderExists(int mode, const std::string& inv_no) {
  auto rows = db_.Select(std::string(" select count(*) as n from ") +
                             ModeInfo(mode).header_table + " where inv_no =:pinv_no ",
                         {{"pinv_no", Text(inv_no)}});
  return !rows.empty() && IntegerOf(rows.front(), "N") > 0;
}

std::vector<DocumentLine> DocumentService::LoadLines(int mode, const std::string& inv_no) {
  std::vector<DocumentLine> lines;
  for (const ValueRow& r : db_.Select(std::string(" select * from ") +
                                          ModeInfo(mode).line_table +
                                          " where inv_no =:m_inv_no order by auto ",
                                      {{"m_inv_no", Text(inv_no)}}))
    lines.push_back(LineFromRow(r));
  return lines;
}

std::optional<DocumentLine> DocumentService::LoadLine(int mode, int64_t auto_id) {
  auto rows = db_.Select(std::string(" select * from ") + ModeInfo(mode).line_table +
                             " where auto =:pauto ",
                         {{"pauto", Int(auto_id)}});
  if (rows.empty()) return std::nullopt;
  return LineFromRow(rows.front());
}

void DocumentService::LockProductStock(const std::string& pro_no) {
  // Any change of the row inside a transaction takes the product table's transaction lock
  // (ltTransacted), which no other workstation's transaction can hold beside it: a second
  // writer of the table waits (the engine's table-lock wait, with its wait dialog and its
  // rule for crossed waits) until the first commits or rolls back. The value is the one
  // stored, so nothing another window shows of the product changes.
  db_.Exec(" update product set pro_total = pro_total where pro_no =:ppro_no ",
           {{"ppro_no", Text(pro_no)}});
}

std::vector<std::string> DocumentService::LockLineWrite(int mode, const std::string& inv_no,
                                                        const StockDecision& guess,
                                                        const std::string& also) {
  std::vector<std::string> products = guess.products;
  if (!also.empty() && !std::binary_search(products.begin(), products.end(), also))
    products.insert(std::upper_bound(products.begin(), products.end(), also), also);
  for (const std::string& pro_no : products) LockProductStock(pro_no);
  LockDocumentHeaders(db_, ModeInfo(mode).header_table, inv_no);
  return products;
}

bool DocumentService::LocksCover(const std::vector<std::string>& locked,
                                 const StockDecision& decision) {
  // Both are in code order. The stock lock is the product table's, so any product locked
  // holds it; the rule is still per product, so that no row of product is written after the
  // header table's lock is taken.
  return std::includes(locked.begin(), locked.end(), decision.products.begin(),
                       decision.products.end());
}

void DocumentService::DecideStock(const StockDecision& decision) {
  if (decision.products.empty()) return;
  // The figures are read only under the locks taken first: a read before them could miss a
  // line another workstation commits before this one gets them.
  const std::string refusal = decision.Refusal([this](const std::string& pro_no) {
    return ProductStock{stock_.OpeningStock(pro_no), stock_.Of(pro_no)};
  });
  if (!refusal.empty()) throw SaveRefusal(refusal);
}

StockBalance DocumentService::PostedStockBalance(const std::string& pro_no) {
  return stock_.Of(pro_no);
}

std::optional<double> DocumentService::OpeningStock(const std::string& pro_no) {
  return stock_.OpeningStock(pro_no);
}

double DocumentService::StockOnHand(const std::string& pro_no) { return stock_.StockOnHand(pro_no); }

double DocumentService::AveragePurchasePrice(const std::string& pro_no) {
  auto rows = db_.Select(" select unit_price from order1 where pro_no = :ppro_no ",
                         {{"ppro_no", Text(pro_no)}});
  if (rows.empty()) return 0;
  double sum = 0;
  for (const ValueRow& r : rows) sum += NumberOf(r, "UNIT_PRICE");
  return sum / static_cast<double>(rows.size());
}

void DocumentService::UpdateMeanPurchasePrice(const std::string& pro_no) {
  db_.Exec(" update product set pro_rprice=:ppro_rprice where pro_no =:ppro_no ",
           {{"ppro_rprice", Float(AveragePurchasePrice(pro_no))}, {"ppro_no", Text(pro_no)}});
}

PriceBreaks DocumentService::ReadPriceBreaks() {
  PriceBreaks breaks{};
  auto rows = db_.Select(" select * from scale ");
  if (rows.empty()) return breaks;
  for (size_t i = 0; i < breaks.size(); ++i)
    breaks[i] = NumberOf(rows.front(), "SCALE" + std::to_string(i + 1));
  return breaks;
}

}  // namespace app::documents
