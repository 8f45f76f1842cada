// The one Globals record and its defaults (INITALIZEGLOBALS).

#include "receiver/zendrel_Globals.h"

#include "console/clock.h"
#include "console/error.h"

GlobalsRecord Globals;

int8_t INITALIZEGLOBALS() {
  ErrorScope scope("zendrel_Globals", "INITALIZEGLOBALS");
  GlobalsRecord& g = Globals;
  // The header is built with the line end in force before the INI file is
  // read, so it always ends its lines with CR LF.
  g.Eol = "\r\n";
  g.ProgName = "Zendrel";
  g.ProgVers = "1.5.1 (8 October  2013)";
  g.HeaderStr.clear();
  g.HeaderStr += "Program Name: " + g.ProgName + g.Eol;
  g.HeaderStr += "Program Vers: " + g.ProgVers + g.Eol;
  g.HeaderStr += "Written by the Zendrel authors." + g.Eol;
  g.HeaderStr +=
      "Released under the MIT licence: free to use, copy, change and pass on." + g.Eol;
  g.HeaderStr += "Comes as it is, with no warranty of any kind." + g.Eol;
  g.HeaderStr += "Please read 'Quorvane.ini' for help." + g.Eol;
  g.PortStr.clear();
  g.FileStr.clear();
  g.ExitCode = 0;
  g.ApndTime = 0;
  g.LogToFile = 0;
  g.StdOut = 0;
  g.SwitchHrs = 0;
  g.ExitKey = 27;
  g.Delimiter = "\t";
  g.StartDate = DateText();
  g.StartTime = TimeText();
  g.CurHour = static_cast<int8_t>(HourOfDay());
  g.LastHour = g.CurHour;
  g.HourCount = 0;
  return 0;
}
