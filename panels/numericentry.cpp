#include "numericentry.h"

#include <QLineEdit>

// Placeholder until the entry rule is built: the field is left as it is.
void attachDecimalEntry(QLineEdit* edit) { (void)edit; }
