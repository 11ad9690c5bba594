// What the operator chose for a printout, and the moment it is printed.
#pragma once

struct PrintOptions {
    // PINs, PUKs and passwords in clear instead of the mask.
    bool showSecrets = false;
    // A day count, as card dates are: the footer names it.
    double printedAt = 0;
};
