#pragma once

/// The button click: plays the live sound manager's general button sound, or nothing when no
/// sound manager is live. The sound manager is reached by its registered name so that the
/// mission flow does not depend on the front end.
void playClick();
