// t1fontd's resource ids: those it shares with fontvault, and its own.
#pragma once

#include "../../common/res/resource.h"

// Strings.
#define IDS_FOLDER_NOT_FOUND 41
#define IDS_FONT_SOURCE_KEY 653
#define IDS_DISK_COPY_FAILED 673
#define IDS_PFM_DELETE_FAILED 713
#define IDS_PFB_DELETE_FAILED 714
#define IDS_PS_DOWNLOAD_FAILED 721
#define IDS_PFB_COPY_FAILED 727
#define IDS_PS_INSTALLER_ERROR 728
#define IDS_PS_INSTALL_FAILED 730
