function n = process_threads(at_most)
  % The threads this Octave process has now; with at_most, once no more than
  % that are left or after two seconds: a thread leaves /proc a moment after
  % the join that ended it has returned.
  n = numel(dir('/proc/self/task')) - 2;
  for k = 1:200
    if (nargin == 0 || n <= at_most)
      return;
    end
    pause(0.01);
    n = numel(dir('/proc/self/task')) - 2;
  end
end
