#include "toolkit/forms/font_substitutes.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace toolkit::forms {
namespace {

struct Entry {
  const char* name;
  const char* face;
  const char* thai_face;
  double scale;
};

// The UPC and "New" Thai faces are narrow for their point size, and the printed forms
// columns were set for their widths. fontconfig's Thai rules name the metric stand-ins:
// Cordia by Umpush at 0.65, Angsana by Kinnari at 0.67, Browallia by Garuda at 0.68;
// EucrosiaUPC, the looped face with serif Latin of the same set, prints in Kinnari like
// Angsana. The other UPC faces take Laksaman at 0.8. Their Thai stacks also stand lower
// than Laksaman's, so a 14 pt line with a tone mark over an upper vowel keeps inside the
// forms' 5 mm rows. The Latin faces print a little wider in DejaVu, hence 0.9.
constexpr Entry kEntries[] = {
    {"EucrosiaUPC", "Kinnari", "Kinnari", 0.67},
    {"CordiaUPC", "Umpush", "Umpush", 0.65},
    {"Cordia New", "Umpush", "Umpush", 0.65},
    {"AngsanaUPC", "Kinnari", "Kinnari", 0.67},
    {"Angsana New", "Kinnari", "Kinnari", 0.67},
    {"BrowalliaUPC", "Garuda", "Garuda", 0.68},
    {"Browallia New", "Garuda", "Garuda", 0.68},
    {"DilleniaUPC", "Laksaman", "Laksaman", 0.8},
    {"FreesiaUPC", "Laksaman", "Laksaman", 0.8},
    {"IrisUPC", "Laksaman", "Laksaman", 0.8},
    {"JasmineUPC", "Laksaman", "Laksaman", 0.8},
    {"KodchiangUPC", "Laksaman", "Laksaman", 0.8},
    {"LilyUPC", "Laksaman", "Laksaman", 0.8},
    {"Arial", "DejaVu Sans", "Loma", 0.9},
    {"Microsoft Sans Serif", "DejaVu Sans", "Loma", 0.9},
    {"MS Sans Serif", "DejaVu Sans", "Loma", 0.9},
    {"System", "DejaVu Sans", "Loma", 0.9},
    {"Tahoma", "DejaVu Sans", "Loma", 0.9},
    {"Verdana", "DejaVu Sans", "Loma", 0.9},
    {"Times New Roman", "DejaVu Serif", "Norasi", 0.9},
    {"Courier New", "DejaVu Sans Mono", "Tlwg Mono", 0.9},
    {"Courier", "DejaVu Sans Mono", "Tlwg Mono", 0.9},
};

FontSubstitute FromEntry(const Entry& e) {
  FontSubstitute s;
  s.families << QLatin1String(e.face);
  if (QLatin1String(e.thai_face) != QLatin1String(e.face)) s.families << QLatin1String(e.thai_face);
  s.scale = e.scale;
  return s;
}

}  // namespace

FontSubstitute SubstituteFont(const QString& family) {
  for (const Entry& e : kEntries)
    if (family.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return FromEntry(e);
  return {QStringList{family}, 1.0};
}

void InstallFontSubstitutes() {
  for (const Entry& e : kEntries) {
    const QString name = QLatin1String(e.name);
    QFont::removeSubstitutions(name);
    QFont::insertSubstitutions(name, FromEntry(e).families);
  }
}

bool UseProgramFont() {
  for (const char* family : {"Loma", "Garuda", "Norasi"}) {
    if (QFontDatabase::hasFamily(QLatin1String(family))) {
      QApplication::setFont(QFont(QLatin1String(family), 10));
      return true;
    }
  }
  return false;
}

}  // namespace toolkit::forms
