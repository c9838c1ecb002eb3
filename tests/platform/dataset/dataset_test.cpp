// The dataset contract without an engine: value conversions, parameters, and a dataset over
// an in-memory list of rows showing navigation, the insert/edit/cancel cycle, calculated
// fields, data links with DisableControls, and the master link.
#include "platform/dataset/dataset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dataset {
namespace {

// A null Value reads as an empty string or 0, while text that is no number throws. AsInteger
// refuses what does not fit 32 bits: 2^40 is stored whole as an int64_t and fails only when it is
// read. Date text is read day first, and 31/12/2026 is day 46387 counted from 30/12/1899.
TEST(ValueTest, Conversions) {
  EXPECT_EQ(Value::Text("42").AsInteger(), 42);
  EXPECT_EQ(Value::Int(7).AsString(), "7");
  EXPECT_EQ(Value::Float(2.5).AsString(), "2.5");
  EXPECT_TRUE(Value::Text("True").AsBoolean());
  EXPECT_EQ(Value().AsString(), "");
  EXPECT_EQ(Value().AsInteger(), 0);
  EXPECT_THROW(Value::Text("abc").AsInteger(), EDatabaseError);
  EXPECT_THROW(Value::Int(int64_t{1} << 40).AsInteger(), EDatabaseError);
  EXPECT_DOUBLE_EQ(Value::Text("31/12/2026").AsDateTime(), Value::DateTime(46387).AsFloat());
}

TEST(ParamsTest, ParamByNameIgnoresCase) {
  TParams params;
  params.Add("CustNo").SetAsString("C1");
  params.Add("Qty").SetAsInteger(3);
  EXPECT_EQ(params.ParamByName("CUSTNO").AsString(), "C1");
  EXPECT_EQ(params.ParamByName("qty").DataType, ftInteger);
  EXPECT_THROW(params.ParamByName("none"), EDatabaseError);
  TParams copy;
  copy.Assign(params);
  EXPECT_EQ(copy.ParamByName("Qty").AsInteger(), 3);
}

// Rows of (ID integer, NAME text) in a vector; a record buffer holds the row index (int32,
// -1 for a new row), the ID, a null byte per field, the bookmark flag and the name.
class ListDataSet : public TDataSet {
 public:
  struct Row {
    int64_t id;
    std::string name;
  };
  std::vector<Row> rows;
  // Every implementation closes in its own destructor, while its overrides still exist.
  ~ListDataSet() override { Close(); }

 protected:
  struct Buffer {
    int32_t index = -1;
    TBookmarkFlag flag = bfCurrent;
    Value id, name;
  };
  // The base class handles record buffers as bare byte pointers, but a Buffer holds Value members
  // that must be constructed and destroyed. It is therefore made with new and must be freed as a
  // Buffer, never as a byte array.
  uint8_t* AllocRecordBuffer() override { return reinterpret_cast<uint8_t*>(new Buffer()); }
  void FreeRecordBuffer(uint8_t*& buffer) override {
    delete reinterpret_cast<Buffer*>(buffer);
    buffer = nullptr;
  }
  // The cast holds only for pointers that came from AllocRecordBuffer.
  static Buffer& B(uint8_t* b) { return *reinterpret_cast<Buffer*>(b); }
  static const Buffer& B(const uint8_t* b) { return *reinterpret_cast<const Buffer*>(b); }
  // Moves the cursor first and fills the buffer only when it lands on a row; at either end the
  // buffer stays untouched. With three rows, gmNext from 2 parks pos_ at 3 and answers grEOF, and
  // a following gmPrior gives row 2 again. Modes other than gmNext and gmPrior read the row at
  // pos_ afresh.
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode) override {
    int32_t next = pos_ + (mode == gmNext ? 1 : mode == gmPrior ? -1 : 0);
    if (next < 0) {
      pos_ = -1;
      return grBOF;
    }
    if (next >= static_cast<int32_t>(rows.size())) {
      pos_ = static_cast<int32_t>(rows.size());
      return grEOF;
    }
    pos_ = next;
    B(buffer).index = pos_;
    B(buffer).id = Value::Int(rows[pos_].id);
    B(buffer).name = Value::Text(rows[pos_].name);
    return grOK;
  }
  // The definitions are cleared first because a reopened dataset would otherwise gather them
  // twice. Their order matters: ID becomes FieldNo 1 and NAME FieldNo 2, which GetFieldData and
  // SetFieldData rely on.
  void InternalOpen() override {
    field_defs_.Clear();
    field_defs_.Add("ID", ftInteger);
    field_defs_.Add("NAME", ftString, 20);
    CreateFields();
    open_ = true;
  }
  void InternalClose() override {
    DestroyDataFields();
    open_ = false;
  }
  bool IsCursorOpen() const override { return open_; }
  // First and last park the cursor just outside the rows, so that the next gmNext reads row 0 and
  // the next gmPrior reads the last one.
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int32_t>(rows.size()); }
  void InternalInitRecord(uint8_t* buffer) override { B(buffer) = Buffer(); }
  // The state, not the buffer's index, decides between adding and replacing: a new row's index is
  // -1 and must not reach rows[b.index]. An inserted row goes to the end of the list wherever the
  // cursor stood, and the cursor follows it there.
  void InternalPost() override {
    Buffer& b = B(ActiveRecordBuffer());
    Row row{b.id.AsLargeInt(), b.name.AsString()};
    if (State() == TDataSetState::dsInsert) {
      rows.push_back(row);
      pos_ = static_cast<int32_t>(rows.size()) - 1;
    } else {
      rows[b.index] = row;
      pos_ = b.index;
    }
  }
  void InternalDelete() override {
    rows.erase(rows.begin() + B(ActiveRecordBuffer()).index);
    // Deleting the last of three rows leaves pos_ at 2 with two rows, so it steps back to 1.
    // Deleting the only row gives -1, the place before the first row.
    if (pos_ >= static_cast<int32_t>(rows.size())) pos_ = static_cast<int32_t>(rows.size()) - 1;
  }
  // A bookmark is the four bytes of a row index, as GetBookmarkData wrote them. It marks a place
  // and not a row: once an earlier row is deleted, the same bookmark leads to the following row.
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    std::memcpy(&pos_, bookmark.data(), 4);
  }
  void InternalSetToRecord(uint8_t* buffer) override { pos_ = B(buffer).index; }
  TBookmark GetBookmarkData(const uint8_t* buffer) override {
    TBookmark b(4);
    std::memcpy(b.data(), &B(buffer).index, 4);
    return b;
  }
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override { return B(buffer).flag; }
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override { B(buffer).flag = flag; }
  bool GetFieldData(const TField& field, const uint8_t* buffer, Value& value) override {
    value = field.FieldNo == 1 ? B(buffer).id : B(buffer).name;
    return !value.IsNull();
  }
  // Only the record buffer changes here. The list is written in InternalPost, so Cancel can drop
  // an edit without having to restore anything in rows.
  void SetFieldData(TField& field, uint8_t* buffer, const Value& value) override {
    (field.FieldNo == 1 ? B(buffer).id : B(buffer).name) = value;
  }
  bool FindRecord(bool, bool) override { return false; }
  std::unique_ptr<TStream> CreateBlobStream(TField&, TBlobStreamMode) override { return nullptr; }
  bool Locate(const std::string&, const std::vector<Value>&, TLocateOptions) override {
    return false;
  }
  std::vector<Value> Lookup(const std::string&, const std::vector<Value>&,
                            const std::string&) override {
    return {};
  }
  int64_t RecordCount() override { return static_cast<int64_t>(rows.size()); }

 private:
  // Runs from -1, before the first row, to rows.size(), after the last.
  int32_t pos_ = -1;
  bool open_ = false;
};

// Counts each kind of notification by name. A key appears only when its event arrives or a test
// reads it with [], so an empty map after clear() proves that none of the three came.
struct CountingLink : TDataLink {
  std::map<std::string, int> seen;
  void ActiveChanged() override { ++seen["active"]; }
  void DataSetChanged() override { ++seen["changed"]; }
  void DataSetScrolled() override { ++seen["scrolled"]; }
};

TEST(DataSetTest, NavigationEditingAndCalculatedFields) {
  ListDataSet ds;
  ds.rows = {{1, "one"}, {2, "two"}, {3, "three"}};
  TField& label = ds.AddCalculatedField("LABEL", ftString, 30);
  // The label is computed from whatever NAME reads at that moment, including a value typed but not
  // posted, which is why it shows "TWO!" during the edit below.
  ds.OnCalcFields = [&](TDataSet& d) {
    label.SetValue(Value::Text(d.FieldByName("NAME").AsString() + "!"));
  };
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.FieldByName("LABEL").AsString(), "one!");
  ds.Next();
  ds.Next();
  ds.Next();  // stays on the last row
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "three");
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_THROW(ds.FieldByName("ID").SetAsInteger(9), EDatabaseError);  // not editing
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("TWO");
  EXPECT_EQ(ds.FieldByName("LABEL").AsString(), "TWO!");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "two");
  ds.Insert();
  ds.FieldByName("ID").SetAsInteger(4);
  ds.Cancel();  // the row shown before the insert comes back
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  // The values fill the fields in order, ID then NAME, and the row is posted at once, so the list
  // grows to four and the new row is the current one.
  ds.AppendRecord({Value::Int(4), Value::Text("four")});
  EXPECT_EQ(ds.rows.size(), 4u);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "four");
  EXPECT_THROW(ds.FieldByName("NOPE"), EDatabaseError);
}

// Names are found with case ignored, the first field of a name winning, and follow the
// fields as opening makes them afresh and calculated fields are added.
TEST(DataSetTest, FieldsAreFoundByNameAsTheyComeAndGo) {
  ListDataSet ds;
  ds.rows = {{1, "one"}};
  TField& label = ds.AddCalculatedField("Label", ftString, 30);
  TField& twin = ds.AddCalculatedField("name", ftString, 30);
  EXPECT_EQ(ds.FindField("LABEL"), &label);
  EXPECT_EQ(ds.FindField("NAME"), &twin);  // no data fields before opening
  // Answers -1 for a name not found, so a failed lookup can't pass for a position.
  const auto index_of = [&](std::string_view name) {
    const TField* f = ds.FindField(name);
    return f == nullptr ? -1 : f->Index;
  };
  // Closing destroys the data fields and opening makes new ones, so the second round fails if a
  // lookup still leads to a field of the first. It also runs with MORE0 among the fields.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ds.Open();
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
      const std::string name = ds.Fields(i).FieldName();
      // The comparison minds case, so it skips just the calculated field "name". A lookup of that
      // name gives the index of NAME, not its own.
      if (name == "name") continue;  // the data field NAME comes first
      EXPECT_EQ(index_of(name), i);
    }
    EXPECT_EQ(ds.FindField("Name")->FieldNo, 2);
    EXPECT_EQ(ds.FieldByName("nAmE").AsString(), "one");
    EXPECT_EQ(ds.FindField("none"), nullptr);
    EXPECT_EQ(ds.FindField("LABEL"), &label);
    ds.Close();
    TField& more = ds.AddCalculatedField("MORE" + std::to_string(round), ftString, 5);
    EXPECT_EQ(ds.FindField("more" + std::to_string(round)), &more);
  }
}

TEST(DataSetTest, LinksHearOfChangesOnceControlsAreEnabledAgain) {
  ListDataSet ds;
  ds.rows = {{1, "a"}, {2, "b"}, {3, "c"}};
  TDataSource source;
  source.SetDataSet(&ds);
  CountingLink link;
  link.SetDataSource(&source);
  ds.Open();
  EXPECT_GE(link.seen["active"], 1);
  link.seen.clear();
  // Two moves while controls are disabled reach the link as a single "changed" afterwards, not as
  // two "scrolled". The move made once they are enabled again is reported as a scroll.
  ds.DisableControls();
  ds.Next();
  ds.Next();
  EXPECT_TRUE(link.seen.empty());
  ds.EnableControls();
  EXPECT_EQ(link.seen["changed"], 1);
  ds.Prior();
  EXPECT_EQ(link.seen["scrolled"], 1);

  TMasterDataLink master;
  int changes = 0, disables = 0;
  master.FieldNames = "ID";
  // The handlers are set before the link gets its source, so a change reported while attaching to
  // the open dataset is counted too.
  master.OnMasterChange = [&] { ++changes; };
  master.OnMasterDisable = [&] { ++disables; };
  master.SetDataSource(&source);
  // Prior left the dataset on ID 2, so this moves to ID 3, and the master link's field reads the
  // new row without being told.
  ds.Next();
  EXPECT_EQ(master.Fields().at(0)->AsInteger(), 3);
  ds.Close();
  EXPECT_GE(changes, 2);
  EXPECT_EQ(disables, 1);
}

}  // namespace
}  // namespace platform::dataset
