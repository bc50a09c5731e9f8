function options = fitOptions(fitName, declared, args, firstArg)
% The options of a fit: an optional struct whose fields are option names, then
% name-value pairs, which override it. Names are matched regardless of case.
% DECLARED is a struct array made by fitOption; FIRSTARG is the position of
% ARGS{1} among the fit's inputs.
  names = {declared.name};
  options = cell2struct({declared.default}, names, 2);
  pairs = {};
  if ~isempty(args) && isstruct(args{1})
    if ~isscalar(args{1})
      fitFail(fitName, 'badOption', 'input %d: an options struct must be scalar', firstArg);
    end
    fields = fieldnames(args{1});
    pairs = reshape([fields'; struct2cell(args{1})'], 1, []);
    args = args(2:end);
    firstArg = firstArg + 1;
  end
  if mod(numel(args), 2) ~= 0
    fitFail(fitName, 'badOption', 'input %d: options come in name-value pairs; the last name has no value', ...
            firstArg + numel(args) - 1);
  end
  for k = 1:2:numel(args)
    if ~ischar(args{k}) || ~isrow(args{k})
      fitFail(fitName, 'badOption', 'input %d: an option name must be text; it is %s', firstArg + k - 1, ...
              class(args{k}));
    end
  end
  pairs = [pairs, args];
  for k = 1:2:numel(pairs)
    hit = find(strcmpi(pairs{k}, names));
    if isempty(hit)
      fitFail(fitName, 'badOption', 'unknown option ''%s''; the options are %s', pairs{k}, strjoin(names, ', '));
    end
    if ~declared(hit).check(pairs{k + 1})
      fitFail(fitName, 'badOption', 'option %s must be %s', names{hit}, declared(hit).expected);
    end
    options.(names{hit}) = pairs{k + 1};
  end
end
