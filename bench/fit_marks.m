function marks = fit_marks(mark)
  % The marks of the fit under way, as its outputFcn leaves them: with an argument, keeps
  % one (a row) and returns false, so that the fit goes on; without, hands them over.
  persistent kept
  if nargin > 0
    kept(end + 1, :) = mark;
    marks = false;
  else
    marks = kept;
    kept = [];
  end
end
