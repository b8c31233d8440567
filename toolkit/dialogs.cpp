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
#include <algorithm>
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

std::string TkChooseOpenFile(const std::string& title, const std::string& filter) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QFileDialog dialog(DialogParent(), Q(title), folder, Q(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return S(dialog.selectedFiles().first());
}

// Why the temporary file beside path could not be made: one is made as the
// save makes it, under the target's name, and the system's answer tells. A
// read-only medium comes first, as it keeps every file on it from being
// written, then the file's own rights.
static TkSaveResult WhyNotCreated(const QFileInfo& target) {
  const QFileInfo folder(target.absolutePath());
  if (!folder.exists() || !folder.isDir()) return {TkSaveError::NoFolder};
  const std::string path = S(target.absoluteFilePath());
  std::string probe = path + ".XXXXXX";
  const int fd = mkstemp(probe.data());
  const int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
  }
  if (error == EROFS) return {TkSaveError::ReadOnlyMedium};
  if (target.exists() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return {TkSaveError::ReadOnlyFile};
  }
  return SaveFailure(error);
}

// Why a write stopped short: the rest handed to the system once more gives
// the error that cut it short (ENOSPC for a disk that filled, EFBIG at a
// size limit); 0 when it is taken this time.
static int WhyShort(int fd, const char* rest, size_t n) {
  ssize_t put;
  do {
    put = write(fd, rest, n);
  } while (put < 0 && errno == EINTR);
  return put < 0 ? errno : 0;
}

TkSaveResult TkSaveFile(const std::string& path, const std::string& bytes) {
  bool given = false;
  return TkSaveFile(path, [&](std::string& piece) {
    if (given) return false;
    piece = bytes;
    given = true;
    return true;
  });
}

TkSaveResult TkSaveFile(const std::string& path,
                        const std::function<bool(std::string& piece)>& next) {
  const QFileInfo target(Q(path));
  if (target.isDir()) return {TkSaveError::IsFolder};
  QSaveFile file(target.absoluteFilePath());
  // Unbuffered, so that what the system refused is known at the write.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return WhyNotCreated(target);
  // A short write is no error to Qt (a full disk or a file size limit give
  // one, and the commit would then rename half a file over the old one): it
  // is checked here, and the temporary file dropped.
  std::string piece;
  bool whole = true;
  int error = 0;
  while (whole && next(piece)) {
    const qint64 written = file.write(piece.data(), qint64(piece.size()));
    const size_t done = size_t(std::max<qint64>(written, 0));
    if (done < piece.size()) {
      error = WhyShort(file.handle(), piece.data() + done, piece.size() - done);
      whole = false;
    }
  }
  if (whole && file.commit()) return {};
  if (whole) error = file.error() == QFileDevice::ResourceError ? ENOSPC : errno;
  file.cancelWriting();
  return SaveFailure(error);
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
