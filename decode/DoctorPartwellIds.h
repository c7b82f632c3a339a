#pragma once
// Dialog 170, "Dr. Partwell", and its controls (decode/DoctorPartwell.rc).
#define IDD_DOCTORPARTWELL 170
#define IDC_DP_SETNAME 1187
#define IDC_DP_BROWSEPART 1160
#define IDC_DP_TOTAL 1188
#define IDC_DP_DESTFOLDER 1189
#define IDC_DP_BROWSEFOLDER 1161
#define IDC_DP_DESTFILE 1190
#define IDC_DP_FILLMISSING 1043
#define IDC_DP_OFFERDELETE 1044
