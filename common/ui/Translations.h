#pragma once

#include <QString>
#include <QStringList>

// Qt's own texts (standard buttons, the file dialog, text boxes' context
// menus) in Korean, the language of every other text of the programs, so it
// is loaded whatever the user's locale.
namespace Translations {

// Installs the Korean catalogue of each Qt module named (such as "qtbase")
// into the application; returns the modules whose catalogue was found. A
// missing catalogue leaves that module's texts in English. With qtbase come
// our own Korean texts where its catalogue has none.
QStringList installKorean(const QStringList &modules, const QString &directory = QString());

} // namespace Translations
