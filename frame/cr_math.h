// exp and log rounded correctly: the double nearest the exact value, ties to
// even, for every double argument, the same bits on every machine and
// compiler (docs/correct_rounding.md). A NaN argument gives a quiet NaN that
// keeps the argument's payload where the hardware does (x + x).
#pragma once

namespace frame::crmath {

double exp(double x);
double log(double x);

}  // namespace frame::crmath
