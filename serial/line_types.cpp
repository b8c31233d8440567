// What every kind of line shares.
#include "serial/line_types.h"

SerialOpenFailure LastOpenFailure;
SerialLineLoss LastLineLoss;
