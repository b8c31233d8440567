// The info window and the two web links.
#pragma once

#include <string>

// The maker's settings, in one place so that a distributor changes them here.
inline constexpr const char* MakerSiteUrl = "https://www.varlona.example.org/";
inline constexpr const char* DonationUrl =
    "https://pay.example.org/donate/?hosted_button_id=VARLONA-INFO";
inline constexpr const char* MakerLine = "Varlona-Projekt";
inline constexpr const char* MakerSiteAddress = "www.varlona.example.org";

void ShowInfoWindow();
void OpenUrl(const std::string& url);
