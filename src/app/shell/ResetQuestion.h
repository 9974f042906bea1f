#pragma once
// Reset replaces every setting of the camera with its factory values, on one click: the user
// is asked first, unless they said not to be asked again (kept in their settings).

// True when the reset may go ahead.
bool ConfirmReset(int camera);

// Whether the question is asked; "Do not ask again" turns it off.
bool AskBeforeReset();
void SetAskBeforeReset(bool ask);
