#pragma once

namespace tessaro::app {

inline constexpr const char* kProductName = "Tessaro";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kIdentifier = "com.veska.tessaro";
inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "Tessaro \u2013 Mitgliederverwaltung";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 600;

}  // namespace tessaro::app
