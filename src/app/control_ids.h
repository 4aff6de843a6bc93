#pragma once
// The dialog's control ids, known below the dialog too: the table of settings
// fields names the control that shows each setting.

namespace quillon {

// Control ids; each control's objectName is "c" followed by its id.
enum ControlId : int {
  IdExit = 2,
  IdCancel = 3,
  IdAbout = 16,
  IdMessage = 1002,
  IdDestinationField = 1007,
  IdFileProgress = 1008,
  IdSelectFiles = 1009,
  IdFileList = 1011,
  IdExecute = 1012,
  IdDestination = 1013,
  IdMs1 = 1014,
  IdMs2 = 1015,
  IdMs3 = 1016,
  IdZs = 1017,
  IdUzs = 1018,
  IdSrm = 1019,
  IdFilterEnabled = 1022,
  IdFilterText = 1023,
  IdMinPeaks = 1024,
  IdMinMH = 1025,
  IdMaxMH = 1026,
  IdChargeScreening = 1027,
  IdCharge4 = 1028,
  IdClear = 1029,
  IdBinary = 1030,
  IdRoundMz = 1031,
  IdRoundIntensity = 1032,
  IdBatchProgress = 1033,
  IdRtMin = 1034,
  IdMzPrecision = 1035,
  IdIntensityPrecision = 1036,
  IdRtMax = 1037,
  IdCompress = 1038,
  IdMsmat = 1039,
  IdBinSize = 1040,
  IdMzMin = 1041,
  IdMzMax = 1042,
  IdCustomEnabled = 1048,
  IdCustomFilter = 1049,
  IdFormat = 1050,
  IdAverage = 1051,
  IdAverageWidth = 1052,
  IdCutoff = 1053,
  IdChargeFromPrecursor = 1058,
  IdCharge5 = 1059,
  IdPrecursorMonoMz = 1060,
  IdChargeAbove5 = 1061,
  // The dialog's own, beyond the designed window: the report box and the run's result.
  IdQcReport = 1070,
  IdResultTable = 1071,
  IdOpenFolder = 1072,
  IdMzml = 1073,
  IdMgf = 1074,
};

}  // namespace quillon
