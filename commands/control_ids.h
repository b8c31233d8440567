// The fixed ids of the windows, controls and menu items.
#pragma once

enum WindowId {
  MainWindow = 100,
  InfoWindow = 200,
};

enum ControlId {
  PortCombo = 1000,
  BaudCombo = 1001,
  ParityCombo = 1002,
  DataBitsCombo = 1003,
  StopBitsCombo = 1004,
  SlaveIdSpin = 1005,
  TimeoutSpin = 1006,
  ScanButton = 1007,
  OpenButton = 1008,
  CloseButton = 1009,
  StatusLabel = 1010,
  ModePanel = 1011,
  ReadTypeCombo = 1012,
  ReadAddressField = 1013,
  ReadCountField = 1014,
  ReadButton = 1015,
  ResultList = 1016,
  SingleAddressField = 1017,
  SingleValueField = 1018,
  WriteSingleButton = 1019,
  MultiAddressField = 1020,
  MultiValuesField = 1021,
  WriteMultiButton = 1022,
  LogView = 1023,
  LogoImage = 1024,
  ClearLogButton = 1026,
  SingleCoilAddressField = 1030,
  SingleCoilValueCombo = 1031,
  WriteSingleCoilButton = 1032,
  MultiCoilAddressField = 1033,
  MultiCoilValuesField = 1034,
  WriteMultiCoilButton = 1035,
  FormatCombo = 1040,
  IntervalSpin = 1041,
  CyclicCheck = 1042,
  PollStatsLabel = 1043,
  WriteFormatCombo = 1060, /* how the FC 16 values are read and spread over registers */
  MaskAddressField = 1061,
  AndMaskField = 1062,
  OrMaskField = 1063,
  MaskWriteButton = 1064,
  RwReadAddressField = 1065,
  RwReadCountField = 1066,
  RwWriteAddressField = 1067,
  RwWriteValuesField = 1068,
  ReadWriteButton = 1069,
  RecordCheck = 1130,
  RecordFileLabel = 1131,
  TrendRegistersField = 1132,
  TrendSpanCombo = 1133,
  TrendLiveCheck = 1134,
  TrendRoundTripCheck = 1135,
  TrendPlot = 1136,
  // The tab "Suchlauf".
  SearchIdsField = 1100,
  SearchAllSettingsCheck = 1101,
  SearchStopCheck = 1102,
  SearchWaitSpin = 1103,
  SearchButton = 1104,
  SearchProgress = 1105,
  SearchResultList = 1106,
  ApplyFoundButton = 1107,
  IdentifyButton = 1108,
  DiagnoseButton = 1109,
  // The tab "Datenpunkte".
  PointNameField = 1200,
  PointSlaveSpin = 1201,
  PointAreaCombo = 1202,
  PointAddressField = 1203,
  PointFormatCombo = 1204,
  PointFactorField = 1205,
  PointUnitField = 1206,
  AddPointButton = 1207,
  ChangePointButton = 1208,
  RemovePointsButton = 1209,
  TakeOverReadButton = 1210, /* "Aus „Lesen“ übernehmen" */
  OpenPointListButton = 1211,
  SavePointListButton = 1212,
  PointList = 1213,
  PointStatsLabel = 1214,
  ReadPointsButton = 1215, /* "Einmal lesen" */
  PointCyclicCheck = 1216,
  PointIntervalSpin = 1217,
  PointValueField = 1218, /* "Neuer Wert:" */
  WritePointButton = 1219,
  PointValueLabel = 1220, /* moved by the layout with the field */
  // The tab "Mithören".
  MonitorButton = 1300, /* "Start", "Stopp" while listening */
  DetectSettingsButton = 1301,
  MonitorIdsField = 1302,
  MonitorCountsLabel = 1303,
  MonitorList = 1304,
  SaveCaptureButton = 1305, /* "Als pcap speichern..." */
  ClearMonitorButton = 1306,
  // The serial line's functions, files and FIFO, and the operator's own
  // request: the tabs "Gerät" and "Dateien"; and broadcast's turnaround.
  TurnaroundSpin = 1400, /* in "Menü": the wait after a broadcast, in ms */
  ExceptionStatusButton = 1401,
  EventCounterButton = 1402,
  EventLogButton = 1403,
  DiagnosticSubCombo = 1404,
  DiagnosticDataField = 1405,
  DiagnosticButton = 1406,
  OwnPduField = 1407,
  OwnRequestButton = 1408,
  ReadFileNumberField = 1410,
  ReadFileRecordField = 1411,
  ReadFileLengthField = 1412,
  ReadFileButton = 1413,
  WriteFileNumberField = 1414,
  WriteFileRecordField = 1415,
  WriteFileLengthField = 1416,
  WriteFileValuesField = 1417,
  WriteFileButton = 1418,
  FifoAddressField = 1419,
  ReadFifoButton = 1420,
  LogSplitter = 1145, /* the handle between ModePanel and LogView */
  DonationImage = 2100,
  InfoTextLabel = 2101,
};

enum TimerId {
  PollTimer = 1044,      /* the wait between two reads of a cyclic read */
  SearchTimer = 1110,    /* the turn of the event loop between two probes of a search */
  DiagnosisTimer = 1111, /* the turn of the event loop between two steps of a diagnosis */
  PointTimer = 1230,     /* the turn between two requests of a round, and the wait between rounds */
  PointAgeTimer = 1231,  /* once a second: the "Alter" of the data points */
  MonitorTimer = 1310,   /* while listening: the quiet line, unanswered requests, the counters */
  MonitorInput = 1311,   /* the watch of the listening port's input */
};

enum MenuItemId {
  InfoMenuItem = 2000,
  Rs485MenuItem = 2010,    /* checkable: the driver switches the RS-485 transmitter */
  SkipEchoMenuItem = 2011, /* checkable: the adapter echoes each request */
  AsciiMenuItem = 2012,    /* checkable: Modbus ASCII in place of RTU, from the next open */
  // "Menü" and the context menus: one id for one action wherever it is offered.
  SaveLogMenuItem = 2020,     /* "Log speichern..." */
  SaveResultsMenuItem = 2021, /* "Ergebnisse als CSV speichern...", "Als CSV speichern..." */
  CopyLogMenuItem = 2022,
  SelectAllLogMenuItem = 2023,
  ClearLogMenuItem = 2024,
  CopyResultsMenuItem = 2025,
  SelectAllResultsMenuItem = 2026,
  QuitMenuItem = 2030,         /* "Beenden": closes the main window as its close box does */
  SaveTrendPngMenuItem = 2040, /* the plot's "Als PNG speichern..." */
  SaveTrendCsvMenuItem = 2041, /* the plot's "Als CSV speichern..." */
  ClearTrendMenuItem = 2042,   /* the plot's "Verlauf löschen" */
  CopyPointsMenuItem = 2050,   /* the data points' list */
  SelectAllPointsMenuItem = 2051,
  RemovePointsMenuItem = 2052,
  OpenPointListMenuItem = 2053,
  SavePointListMenuItem = 2054,
  CopyMonitorMenuItem = 2060, /* the list of "Mithören" */
  SelectAllMonitorMenuItem = 2061,
  SaveCaptureMenuItem = 2062,
  ClearMonitorMenuItem = 2063,
};
