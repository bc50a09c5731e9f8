function progress(display, level, format, varargin)
% Prints a progress line: LEVEL 'iter' lines only for display 'iter', 'final'
% lines for 'iter' and 'final'; display 'off' prints nothing.
  if strcmp(display, 'iter') || (strcmp(level, 'final') && strcmp(display, 'final'))
    fprintf([format '\n'], varargin{:});
  end
end
