// The info window with the tool's name, maker and version and the donation
// button, and the hand-over of web addresses to the desktop.
#include "app/info_window.h"

#include "commands/control_ids.h"
#include "toolkit/toolkit.h"

namespace {
constexpr int kWidth = 200, kHeight = 160;
constexpr int kMargin = 16, kTextHeight = 80, kGap = 12;
}  // namespace

void ShowInfoWindow() {
  if (TkWindowExists(InfoWindow)) {
    TkBringToFront(InfoWindow);
    return;
  }
  TkCreateWindow(InfoWindow, kTkCentred, kTkCentred, kWidth, kHeight, "Info", false);
  TkCloseOnEscape(InfoWindow);
  const std::string text = std::string("Varlona\r\n") + MakerLine + "\r\n" + MakerSiteAddress +
                           "\r\n\r\nV " VARLONA_VERSION;
  TkLabelWithId(InfoTextLabel, kMargin, kMargin, kWidth - 2 * kMargin, kTextHeight, text, true);
  int image = TkDecodeImage(TkResource("donate.gif"));
  if (image) {
    const int w = TkImageWidth(image), h = TkImageHeight(image);
    TkImageControl(DonationImage, (kWidth - w) / 2, kMargin + kTextHeight + kGap, w, h, image);
    TkSetTooltip(DonationImage, "Danke!");
    // The control keeps its own copy of the picture.
    TkReleaseImage(image);
  }
}

void OpenUrl(const std::string& url) {
  TkOpenUrl(url);
}
