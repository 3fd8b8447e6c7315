// Qt's own texts (standard buttons, file dialogs) in Korean, to match the
// program's interface.
#pragma once

class QCoreApplication;

// Installs Qt's Korean translations into the application; false when they
// are not installed (the texts stay in English).
bool InstallQtKoreanTranslations(QCoreApplication& app);
