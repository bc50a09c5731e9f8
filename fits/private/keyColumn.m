function column = keyColumn(name, value, what)
% VALUE, an input WHAT of the function NAME, as a double column of keys: whole numbers from 1
% to 2^31 - 1, or the error NAME:badInput naming the row.
  if ~(isnumeric(value) || islogical(value)) || ~isreal(value) || issparse(value) || ~(isvector(value) || isempty(value))
    fitFail(name, 'badInput', '%s must be a real numeric column', what);
  end
  column = double(value(:));
  % NaN passes min and max, not the test of whole numbers.
  if ~isempty(column) && ~(min(column) >= 1 && max(column) < 2^31 && all(column == fix(column)))
    r = find(~(column >= 1 & column == fix(column) & column < 2^31), 1);
    fitFail(name, 'badInput', '%s, row %d: %g is not a key (a whole number >= 1)', what, r, column(r));
  end
end
