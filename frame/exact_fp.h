// Every kernel source includes this first: results must not depend on the
// compiler fusing a multiply and an add, whatever flags a user builds with.
#pragma once

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif
