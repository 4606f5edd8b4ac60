#pragma once

class QSettings;

// The program's one settings store. Opened on first use with Qt's default constructor, so it takes the
// organisation and application names that start-up sets before; lives until the program ends.
QSettings& ApplicationSettings();
