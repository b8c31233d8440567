// The info window and the two web links.
#pragma once

#include <string>

// The maker's settings. Name and site come from the build, which gives them
// to the package and the metainfo too; a distributor changes them there.
inline constexpr const char* MakerSiteUrl = VARLONA_MAKER_URL;
inline constexpr const char* DonationUrl =
    "https://pay.example.org/donate/?hosted_button_id=VARLONA-INFO";
inline constexpr const char* MakerLine = VARLONA_MAKER;
inline constexpr const char* MakerSiteAddress = VARLONA_MAKER_SITE;

void ShowInfoWindow();
void OpenUrl(const std::string& url);
