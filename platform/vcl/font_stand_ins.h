#pragma once
// The faces the window was laid out in, as each system has them: a family
// the system lacks is replaced by one that takes the same room.

class QFont;

// Puts the system's stand-in in place of a family it lacks (its width
// adjusted where the stand-in runs wider); other families stay.
void UseStandIn(QFont& font);
