#pragma once
// The classes of the client library and the late-bound members they add.
#include "ComGuid.h"

inline constexpr TGUID CLSID_ReferenceGrid = KS_GUID("{7C3D2A10-4E5B-4F60-9A71-1B2C3D4E5F61}");
inline constexpr TGUID CLSID_DocumentViewer = KS_GUID("{7C3D2A10-4E5B-4F60-9A71-1B2C3D4E5F62}");
inline constexpr TGUID CLSID_HeartBeat = KS_GUID("{7C3D2A10-4E5B-4F60-9A71-1B2C3D4E5F63}");
inline constexpr TGUID CLSID_PanelSettings = KS_GUID("{7C3D2A10-4E5B-4F60-9A71-1B2C3D4E5F64}");

// ReferenceGrid: RowCount (get), OpenRow(index) opens the row's document.
inline constexpr int32_t DISPID_RowCount = 1001;
inline constexpr int32_t DISPID_OpenRow = 1002;
// HeartBeat: BeatCount (get), the keep-alive requests the server answered.
inline constexpr int32_t DISPID_BeatCount = 1001;
