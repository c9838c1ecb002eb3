/*
 * Checks that Windows font names are drawn with installed faces, comparing two views of the same
 * mapping: the family Qt really resolves a QFont to, and the list SubstituteFont returns. The
 * substitutes live in Qt's process-wide table, so the tests share that state. The family checks
 * hold only where the expected faces are installed.
 */
#include "toolkit/forms/font_substitutes.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <ostream>

namespace toolkit::forms {
namespace {

struct NamedFace {
  const char* name;
  const char* installed;
};

// GoogleTest finds this overload by the argument's namespace and prints the face name in a
// failure, not the struct's bytes.
void PrintTo(const NamedFace& f, std::ostream* os) { *os << f.name; }

class NamedFaceTest : public ::testing::TestWithParam<NamedFace> {};

// The test binary runs under the program's application, which installed the substitutes.
TEST_P(NamedFaceTest, DrawsWithTheInstalledFace) {
  QFont font(QString::fromLatin1(GetParam().name));
  EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(GetParam().installed));
  // Only the first family is compared, so fallbacks listed after it may change freely.
  EXPECT_EQ(SubstituteFont(GetParam().name).families.front(), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(Faces, NamedFaceTest,
                         ::testing::Values(NamedFace{"EucrosiaUPC", "Kinnari"},
                                           NamedFace{"CordiaUPC", "Umpush"},
                                           NamedFace{"Angsana New", "Kinnari"},
                                           NamedFace{"BrowalliaUPC", "Garuda"},
                                           NamedFace{"IrisUPC", "Laksaman"},
                                           NamedFace{"Arial", "DejaVu Sans"},
                                           NamedFace{"MS Sans Serif", "DejaVu Sans"},
                                           NamedFace{"Microsoft Sans Serif", "DejaVu Sans"},
                                           NamedFace{"Tahoma", "DejaVu Sans"},
                                           NamedFace{"Courier New", "DejaVu Sans Mono"}),
                         [](const auto& info) {
                           // GoogleTest allows no spaces in a test name and needs each to be
                           // unique: "MS Sans Serif" becomes MSSansSerif, still distinct from
                           // MicrosoftSansSerif.
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(FontSubstitutes, ThaiInALatinFaceFallsToTheInstalledThaiFace) {
  QTextLayout layout(QString::fromUtf8("Ab น้ำปลา"), QFont("Arial"));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  for (const QGlyphRun& run : layout.glyphRuns())
    faces << run.rawFont().familyName().toLower();
  // Sorted so the order of the runs doesn't matter; a face giving two runs would still fail the
  // comparison.
  faces.sort();
  EXPECT_EQ(faces, QStringList({"dejavu sans", "loma"}));
}

TEST(FontSubstitutes, NamesThatAreNotWindowsFacesStayAsTheyAre) {
  const FontSubstitute s = SubstituteFont("Garuda");
  EXPECT_EQ(s.families, QStringList{"Garuda"});
  EXPECT_EQ(s.scale, 1.0);
  // The lookup ignores case: this finds the same face as "EucrosiaUPC".
  EXPECT_EQ(SubstituteFont("eucrosiaupc").families.front(), "Kinnari");
}

TEST(FontSubstitutes, InstallingTwiceChangesNothing) {
  InstallFontSubstitutes();
  // A repeated install that appended would list the two families again here.
  InstallFontSubstitutes();
  // Qt keeps substitutes in lower case.
  EXPECT_EQ(QFont::substitutes("Arial").join(","), "dejavu sans,loma");
}

}  // namespace
}  // namespace toolkit::forms
