// The tool's texts are UTF-8 std::strings; Qt's are QStrings. Inside the
// toolkit layer only.
#pragma once

#include <QString>
#include <string>

inline QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
inline std::string S(const QString& text) {
  return text.toUtf8().toStdString();
}
