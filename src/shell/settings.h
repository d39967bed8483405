// The settings table oMain: its defaults, the merge of the settings file, and the keys the
// start-up rewrites after the merge.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"
#include "shell/inifile.h"

namespace shell {

// A new table holding the defaults. `screenHeight` fills "height" and "alto".
rt::HashRef newSettingsTable(int screenHeight);

// Writes every key of every section into the table: sections in byte order of their names,
// and within each its keys in byte order, so the section that sorts last wins.
void mergeSettings(rt::Hash& table, const IniSections& sections);

// Keys that hold these values whatever the settings file said.
void writeSessionKeys(rt::Hash& table);

// The SQL fragment that restricts a query to a comma-separated list of station ids; the empty
// text for an empty list.
std::string stationListFragment(std::string_view ids);
// Rewrites "taquillas" into its fragment.
void rewriteStationList(rt::Hash& table);

// Turns "height" and then "alto" into numbers: the number the text begins with when above 0,
// else 700.
void screenHeightKeys(rt::Hash& table);

// Reads "ip" and "port" (the port as a number) from the public settings table; true.
bool checkVarsIni();

// The settings table in the public variable oMain (no table when it holds none).
rt::HashRef settingsTable();

// The height of the default screen in pixels; 0 without a display.
int screenHeight();

}  // namespace shell
