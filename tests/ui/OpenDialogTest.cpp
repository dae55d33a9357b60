// The open dialog of adding files: its filter follows the accepted-input rule and shows names in either
// letter case.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include "model/JobBuilder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "ui/OpenDialogFilter.h"

namespace zephrion::test {
namespace {

// The names the dialog's list shows (its folder loaded).
QSet<QString> ShownNames(QFileDialog& dialog) {
  // The name is the one Qt gives the list inside its own dialog, so this finds nothing in a native
  // one. The set is then empty, as it is before the view has a model, and a caller that polls
  // simply tries again.
  auto* view = dialog.findChild<QAbstractItemView*>("listView");
  if (view == nullptr || view->model() == nullptr) return {};
  QSet<QString> names;
  // The file model is a tree; counting below the view's root index gives the rows of the shown
  // folder only.
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row)
    names << view->model()->index(row, 0, root).data().toString();
  return names;
}

TEST(OpenDialogFilter, TheFilterHasEveryExtensionOfTheRuleOnceAndAllFiles) {
  for (const bool anyInput : {false, true}) {
    const QStringList filters = OpenDialogNameFilters(anyInput);
    ASSERT_EQ(filters.size(), 2) << anyInput;
    EXPECT_EQ(filters[1], "All Files (*)");
    // Keeps what stands between the parentheses: a filter "Name (*.a *.b)" becomes "*.a *.b",
    // which the split then turns into two patterns.
    const QString patterns = filters[0].section('(', 1).chopped(1);
    const QStringList each = patterns.split(' ');
    const std::vector<std::string> extensions = AcceptedInputExtensions(anyInput);
    ASSERT_EQ(each.size(), static_cast<qsizetype>(extensions.size())) << filters[0].toStdString();
    // Each letter is written as a pair of both cases while a digit stays single, so mp4 gives
    // "*.[mM][pP]4". This makes the match independent of letter case even where file names are
    // case-sensitive.
    EXPECT_TRUE(each.contains("*.[mM][pP]4")) << filters[0].toStdString();
    // WebM tells the two rules apart: it may be offered only when any input is accepted.
    EXPECT_EQ(each.contains("*.[wW][eE][bB][mM]"), anyInput) << filters[0].toStdString();
    // The folder search takes the same list.
    EXPECT_EQ(OpenDialogFilterText(anyInput).split(';').size(), each.size());
  }
}

TEST(OpenDialogFilter, TheDialogShowsNamesInEitherLetterCase) {
  TScratchFolder folder;
  for (const char* name : {"X.MP4", "clip.avi", "Movie.M4v", "a b.webm", "notes.txt"}) folder.Write(name, "x");
  const auto dialog = MakeAddFilesDialog(nullptr, "Add", QString::fromStdString(folder.Path()), false);
  // Set before the dialog is shown, because a native dialog has no child widgets for the test to
  // search.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->show();
  // The last argument above is false, so "a b.webm" must stay hidden along with the text file.
  const QSet<QString> expected{"X.MP4", "clip.avi", "Movie.M4v"};
  // Qt's dialog reads the folder in the background, so the names are polled. On a timeout the
  // message lists what was shown instead.
  EXPECT_TRUE(WaitUntil([&] { return ShownNames(*dialog) == expected; }, std::chrono::seconds(10)))
      << QStringList(ShownNames(*dialog).values()).join(", ").toStdString();
}

TEST(OpenDialogFilter, TypedNamesAreTakenAsTyped) {
  const QString home = QDir::homePath();
  struct TCase {
    const char* Text;
    QStringList Paths;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a.mp4", {"/in/a.mp4"}},
      {"a b.mp4", {"/in/a b.mp4"}},
      {R"("a.mp4" "b.mkv")", {"/in/a.mp4", "/in/b.mkv"}},
      {R"("a.mp4"  "x y.txt" "")", {"/in/a.mp4", "/in/x y.txt"}},
      {R"("/other/c.avi" "sub/../d.ts")", {"/other/c.avi", "/in/d.ts"}},
      {"~/e.webm", {home + "/e.webm"}},
  };
  // Without quotes the whole text is one name, blanks included; with quotes each quoted part is
  // one, and an empty pair adds nothing. Relative names are put below "/in" and cleaned, so
  // "sub/../d.ts" gives "/in/d.ts", while absolute and home paths keep their own folder.
  for (const TCase& c : cases) EXPECT_EQ(TypedFileNames(c.Text, "/in"), c.Paths) << c.Text;
}

// Names typed in quotes: the one the filter hides is not dropped.
TEST(OpenDialogFilter, SeveralTypedNamesAreAllChosenWhateverTheFilterShows) {
  TScratchFolder folder;
  for (const char* name : {"a.mp4", "b.xyz", "c.avi"}) folder.Write(name, "x");
  const auto dialog = MakeAddFilesDialog(nullptr, "Add", QString::fromStdString(folder.Path()), false);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->show();
  // Two of the three files pass the filter. Waiting for exactly these proves that "b.xyz" is
  // hidden before it is typed.
  ASSERT_TRUE(WaitUntil([&] { return ShownNames(*dialog).size() == 2; }, std::chrono::seconds(10)));
  auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->setText(R"("b.xyz" "a.mp4")");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const QString path = QString::fromStdString(folder.Path());
  // The order is that of typing, not that of the list, which would put "a.mp4" first.
  EXPECT_EQ(ChosenFiles(*dialog), (QStringList{path + "/b.xyz", path + "/a.mp4"}));
}

}  // namespace
}  // namespace zephrion::test
