#include "platform/forms/font_substitutes.h"

#include <QFont>

namespace platform::forms {
namespace {

struct Entry {
  const char* name;
  const char* face;
  const char* thai_face;
  double scale;
};

// The UPC and "New" Thai faces are narrow for their point size; Laksaman at 0.8 of the
// size (0.75 for the condensed Cordia figures) fills the columns the printed forms give
// them. The Latin faces print a little wider in DejaVu, hence 0.9.
constexpr Entry kEntries[] = {
    {"EucrosiaUPC", "Laksaman", "Laksaman", 0.8},
    {"CordiaUPC", "Laksaman", "Laksaman", 0.75},
    {"Cordia New", "Laksaman", "Laksaman", 0.75},
    {"AngsanaUPC", "Laksaman", "Laksaman", 0.8},
    {"Angsana New", "Laksaman", "Laksaman", 0.8},
    {"BrowalliaUPC", "Laksaman", "Laksaman", 0.8},
    {"Browallia New", "Laksaman", "Laksaman", 0.8},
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

}  // namespace platform::forms
