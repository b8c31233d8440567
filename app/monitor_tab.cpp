// The build of the tab "Mithören": listening and the search of the
// settings, the filter of slave ids, the counters, the list of what was
// heard, and saving it.
#include <string>
#include <vector>

#include "app/main_window.h"
#include "commands/control_ids.h"
#include "commands/monitor_list.h"
#include "toolkit/toolkit.h"

void BuildMonitorTab() {
  TkAddTab(ModePanel, "Mit&hören");
  TkButton(MonitorButton, 10, 10, 90, 24, "Start");
  TkSetTooltip(MonitorButton,
               "Am Port oben mit den Einstellungen oben mithören, was ein anderer Master und die "
               "Slaves senden; es wird nichts gesendet");
  TkButton(DetectSettingsButton, 110, 10, 180, 24, "Einstellungen erkennen");
  TkSetTooltip(DetectSettingsButton,
               "Baudrate, Parität und Stoppbits aus dem Verkehr auf dem Bus finden und oben "
               "einstellen; es wird nichts gesendet");
  TkLabel(320, 14, 70, 20, "Slave-IDs:");
  TkTextField(MonitorIdsField, 395, 10, 160, 24, "");
  TkSetTooltip(MonitorIdsField, "Nur diese Slave-IDs zeigen, z. B. 1-10, 17, 247; leer: alle");
  TkSetEnterButton(MonitorIdsField, MonitorButton);
  TkLabelWithId(MonitorCountsLabel, 10, 42, 670, 20, "");
  TkSetTooltip(MonitorCountsLabel,
               "Was seit dem Start gehört wurde, und wie viel der Zeit die Leitung belegt war");
  TkSetAccessibleName(MonitorCountsLabel, "Zähler des Mithörens");
  std::vector<std::string> titles;
  std::vector<int> widths;
  for (const MonitorColumn& column : kMonitorColumns) {
    titles.push_back(column.title);
    widths.push_back(column.width);
  }
  TkRowList(MonitorList, 10, 66, 670, 300, titles, widths);
  TkSetRowMaker(MonitorList, HeardCell);
  TkSetTooltip(MonitorList,
               "Jede gehörte Anfrage mit ihrer Antwort; der Tooltip einer Zeile nennt die Pause "
               "vor jedem Rahmen; Strg+C kopiert die gewählten Zeilen");
  TkSetAccessibleName(MonitorList, "Gehörte Transaktionen");
  AddCopyMenuItems(MonitorList, CopyMonitorMenuItem, SelectAllMonitorMenuItem);
  TkAddContextMenuSeparator(MonitorList);
  TkAddContextMenuItem(MonitorList, SaveCaptureMenuItem, "Als pcap speichern...");
  TkAddContextMenuItem(MonitorList, ClearMonitorMenuItem, "Liste leeren");
  TkButton(SaveCaptureButton, 10, 374, 160, 24, "Als pcap speichern...");
  TkSetTooltip(SaveCaptureButton,
               "Die Rahmen der Liste als Mitschnitt für Wireshark speichern (Modbus RTU über UDP, "
               "Port 502)");
  TkButton(ClearMonitorButton, 180, 374, 110, 24, "Liste leeren");
  TkSetTooltip(ClearMonitorButton, "Die Liste und die Zähler leeren");
}
