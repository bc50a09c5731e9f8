function n = process_threads()
  % The threads this Octave process has now.
  n = numel(dir('/proc/self/task')) - 2;
end
