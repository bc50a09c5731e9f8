% Worker threads never outlive the file whose code they run: every way Octave
% unloads a kernel's file (clear NAME, clear -f, clear all, a fresh copy
% after a clear) leaves none of its threads behind, and clear mex and a
% touched file leave them working, many times over, with the same bits.
unload_cycles(10);
