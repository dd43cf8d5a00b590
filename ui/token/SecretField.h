#pragma once

class QLineEdit;

// The fields in which the token dialogs take PINs and PUKs.
class SecretField
{
public:
    // Empties the field and overwrites the characters it held, unless a copy elsewhere still
    // shares them (then that copy's owner clears them).
    static void wipe(QLineEdit* field);
};
