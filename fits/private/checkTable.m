function checkTable(fitName, value, name, className, minColumns)
% A real, full, two-dimensional CLASSNAME table with rows and MINCOLUMNS columns or more.
  if ~isa(value, className) || ~isreal(value) || issparse(value)
    kind = class(value);
    if issparse(value)
      kind = ['sparse ' kind];
    elseif isnumeric(value) && ~isreal(value)
      kind = ['complex ' kind];
    end
    fitFail(fitName, 'badClass', '%s must be a real %s table; it is %s', name, className, kind);
  end
  if ndims(value) > 2 || size(value, 1) < 1 || size(value, 2) < minColumns
    fitFail(fitName, 'badShape', '%s is %s; it needs at least 1 row and %d column%s', name, ...
            sizeText(value), minColumns, plural(minColumns));
  end
end
