// The entry rule of every field that takes a decimal quantity: the range,
// thresholds and magnetic-calibration concentration of both panels, the
// measured current and the applied gas concentration of the calibrations.
#pragma once

class QLineEdit;

// Makes `edit` follow the decimal entry rule. One implementation for every
// such field; the windows call this once after setupUi.
void attachDecimalEntry(QLineEdit* edit);
