// The folder browser: the system's folder dialog with the given title, folders only.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace zephrion {

// The chosen folder when the user confirms, else nothing. Start is the folder shown first (empty: home).
std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title, const QString& start = {});

}  // namespace zephrion
