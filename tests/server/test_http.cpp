// The server over HTTP with real tapes: see the cases once the tape check is here.
