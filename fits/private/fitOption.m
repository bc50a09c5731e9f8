function declared = fitOption(name, default, kind, varargin)
% One option of a fit for fitOptions: its name, its default and the values it
% takes, either of a common KIND ('tolerance'; 'count', at least VARARGIN{1};
% 'display'; 'flag'; 'function', a handle or empty) or given as a predicate
% KIND and its description.
  switch kind
    case 'tolerance'
      check = @(v) isnumeric(v) && isreal(v) && isscalar(v) && v >= 0;
      expected = 'a scalar >= 0';
    case 'count'
      least = varargin{1};
      check = @(v) isnumeric(v) && isreal(v) && isscalar(v) && v >= least && v == fix(v);
      expected = sprintf('a whole number >= %d', least);
    case 'display'
      check = @(v) ischar(v) && any(strcmpi(v, {'off', 'iter', 'final'}));
      expected = '''off'', ''iter'' or ''final''';
    case 'flag'
      check = @(v) (islogical(v) || isnumeric(v)) && isscalar(v) && (v == 0 || v == 1);
      expected = 'true or false';
    case 'function'
      check = @(v) isempty(v) || isa(v, 'function_handle');
      expected = 'a function handle';
    otherwise
      check = kind;
      expected = varargin{1};
  end
  declared = struct('name', name, 'default', {default}, 'check', check, 'expected', expected);
end
