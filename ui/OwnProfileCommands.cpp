/*
 * Each command checks its target, opens a question and returns; the work runs later in the
 * answer's callback. Since the item or profile may have changed by then, callbacks hold ids and
 * names rather than pointers and go back to the adapter. Success is logged and emits Changed;
 * failure goes through Fail and emits nothing.
 */
#include "ui/OwnProfileCommands.h"

#include <QWidget>

#include "ui/CatalogueText.h"
#include "ui/MessageBoxes.h"

namespace zephrion {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TOwnProfileCommands::TOwnProfileCommands(TPfDataAdapter& adapter, QWidget* window)
    : QObject(window), Adapter(adapter), Window(window) {}

void TOwnProfileCommands::SaveCurrentItem() {
  const TMediaInfo* item = Adapter.CurrentItem();
  if (item == nullptr || item->Profile == nullptr) return;
  const QString suggested = CatalogueText(item->Profile->FullName) + tr(" (我的)");
  // The suggested name is only a starting text. The free id is requested when the answer arrives,
  // not when the question opens.
  AskText(Window, tr("我的方案的名称:"), suggested, [this](const QString& name) {
    // The item as it is when the answer comes.
    const TMediaInfo* current = Adapter.CurrentItem();
    if (current == nullptr || current->Profile == nullptr) return;
    std::string error;
    const TProfile* saved = Adapter.SaveOwnProfile(Adapter.FreeOwnProfileId(), name.toStdString(), *current, error);
    if (saved == nullptr) return Fail(tr("无法保存我的方案:"), error);
    Adapter.Log(tr("已保存我的方案: %1").arg(name).toStdString());
    emit Changed();
  });
}

void TOwnProfileCommands::Rename(const std::string& id) {
  const TProfile* profile = Adapter.FindProfile(id);
  // Profiles that are not the user's own are left alone, as are unknown ids.
  if (profile == nullptr || !profile->Own) return;
  // The id is captured by value because the caller's string may be gone when the answer comes.
  AskText(Window, tr("我的方案的新名称:"), Utf8(profile->FullName), [this, id](const QString& name) {
    std::string error;
    if (!Adapter.RenameOwnProfile(id, name.toStdString(), error)) return Fail(tr("无法重命名我的方案:"), error);
    Adapter.Log(tr("已重命名我的方案: %1").arg(name).toStdString());
    emit Changed();
  });
}

void TOwnProfileCommands::Delete(const std::string& id) {
  const TProfile* profile = Adapter.FindProfile(id);
  if (profile == nullptr || !profile->Own) return;
  // Copied before the question, since the log line needs the name after the profile has been
  // deleted.
  const QString name = Utf8(profile->FullName);
  AskYesNo(Window, tr("删除我的方案“%1”?").arg(name), [this, id, name] {
    std::string error;
    if (!Adapter.DeleteOwnProfile(id, error)) return Fail(tr("无法删除我的方案:"), error);
    Adapter.Log(tr("已删除我的方案: %1").arg(name).toStdString());
    emit Changed();
  });
}

void TOwnProfileCommands::Fail(const QString& what, const std::string& error) {
  Adapter.Log(error);
  ShowMessage(Window, QMessageBox::Warning, what + "\n" + Utf8(error));
}

}  // namespace zephrion
