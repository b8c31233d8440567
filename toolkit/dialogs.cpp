// Dialogs and the clipboard: the message box, the save dialog and the
// whole-file save, the clipboard, and the desktop's services.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdlib>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

void tk::ToClipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

// The window a dialog belongs to.
static QWidget* DialogParent() {
  QWidget* parent = QApplication::activeWindow();
  if (!parent && windows.count(currentWindow)) parent = windows[currentWindow].widget;
  return parent;
}

void TkMessageBox(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok, DialogParent());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TkShowMessageBox(const std::string& title, const std::string& text) {
  auto* box =
      new QMessageBox(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok, DialogParent());
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

bool TkAskYesNo(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No,
                  DialogParent());
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

std::string TkChooseSaveFile(const std::string& title, const std::string& name,
                             const std::string& filter, bool askReplace) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QFileDialog dialog(DialogParent(), Q(title), QDir(folder).filePath(Q(name)), Q(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QFileInfo(Q(name)).suffix());
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !askReplace);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return S(dialog.selectedFiles().first());
}

// Why the temporary file beside path could not be made: a file of our own
// is made in the same folder, and the system's answer tells.
static TkSaveResult WhyNotCreated(const QFileInfo& target, const QString& qtReason) {
  const QFileInfo folder(target.absolutePath());
  if (!folder.exists() || !folder.isDir()) return {TkSaveError::NoFolder, {}};
  const std::string path = S(target.absoluteFilePath());
  if (target.exists() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return {TkSaveError::ReadOnlyFile, {}};
  }
  std::string probe = S(folder.absoluteFilePath()) + "/.varlona-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    return {TkSaveError::Failed, S(qtReason)};
  }
  switch (errno) {
    case EACCES:
    case EPERM:
      return {TkSaveError::NoPermission, {}};
    case EROFS:
      return {TkSaveError::ReadOnlyMedium, {}};
    case ENOSPC:
    case EDQUOT:
      return {TkSaveError::DiskFull, {}};
    default:
      return {TkSaveError::Failed, S(qtReason)};
  }
}

TkSaveResult TkSaveFile(const std::string& path, const std::string& bytes) {
  const QFileInfo target(Q(path));
  if (target.isDir()) return {TkSaveError::IsFolder, {}};
  QSaveFile file(target.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) return WhyNotCreated(target, file.errorString());
  // A short write is no error to Qt (a file size limit gives one, and the
  // commit would then rename half a file over the old one): it is checked
  // here, and the temporary file dropped.
  const bool whole = file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
  if (whole && file.commit()) return {};
  const QFileDevice::FileError error = file.error();
  const std::string detail = error == QFileDevice::NoError ? "" : S(file.errorString());
  file.cancelWriting();
  if (error == QFileDevice::ResourceError) return {TkSaveError::DiskFull, {}};
  return {TkSaveError::Failed, detail};
}

void TkOpenUrl(const std::string& url) {
  QDesktopServices::openUrl(QUrl(Q(url)));
}

std::vector<uint8_t> TkResource(const std::string& name) {
  QFile file(":/" + Q(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string TkLowerCase(const std::string& text) {
  return S(Q(text).toLower());
}
