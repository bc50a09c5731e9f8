% Every function has help beside it: a call signature that agrees with the
% function's own input and output counts, its errors and an example, and the
% help file's own tests pass. A .oct file carries that help file's text.
1;

function n = count_args(list)
  n = numel(strsplit(regexprep(list, '\s|\.\.\.', ''), ','));
end

function text = counted(n, one, many)
  if (n == 1)
    text = sprintf('%d %s', n, one);
  else
    text = sprintf('%d %s', n, many);
  end
end

mex_dir = fileparts(which('rowshare'));
functions = regexprep({dir(fullfile(mex_dir, '*.mex')).name}, '\.mex$', '');
assert(numel(functions) >= 4, 'only %d MEX files in %s', numel(functions), mex_dir);
for k = 1:numel(functions)
  name = functions{k};
  assert(exist(fullfile(mex_dir, [name '.m']), 'file') == 2, '%s: no help file', name);
  text = evalc(sprintf('help %s', name));
  assert(strcmp(get_help_text(name), get_help_text(fullfile(mex_dir, [name '.m']))), ...
         '%s: its help differs from %s.m', name, name);
  assert(! isempty(strfind(text, [upper(name) '  '])), '%s: no summary line', name);
  for section = {'Inputs', 'Output', 'Errors', 'Example'}
    assert(! isempty(strfind(text, section{1})), '%s: no %s section', name, section{1});
  end

  % The signature's counts are the ones the function enforces.
  sig = regexp(text, ['\[([^\]]*)\]\s*=\s*' name '\(([^)]*)\)'], 'tokens', 'once');
  if (isempty(sig))
    sig = regexp(text, ['(\w+)\s*=\s*' name '\(([^)]*)\)'], 'tokens', 'once');
  end
  assert(numel(sig) == 2, '%s: no call signature', name);
  n_in = count_args(sig{2});
  n_out = count_args(sig{1});
  try
    feval(name);
    error('test:noError', '%s: a call without inputs returned', name);
  catch err
    assert(strcmp(err.identifier, [name ':nrhs']), '%s: %s', name, err.message);
    assert(! isempty(strfind(err.message, ['takes ' counted(n_in, 'input', 'inputs')])), ...
           '%s: help shows %d inputs, the function says: %s', name, n_in, err.message);
  end
  try
    call_asking(str2func(name), num2cell(zeros(1, n_in)), n_out + 1);
    error('test:noError', '%s: a call asking for %d outputs returned', name, n_out + 1);
  catch err
    assert(strcmp(err.identifier, [name ':nlhs']), '%s: %s', name, err.message);
    assert(! isempty(strfind(err.message, ['at most ' counted(n_out, 'output', 'outputs')])), ...
           '%s: help shows %d outputs, the function says: %s', name, n_out, err.message);
  end

  % Every identifier the help lists is the function's own.
  ids = regexp(text, '(\w+):(\w+)', 'tokens');
  ids = vertcat(ids{:});
  assert(all(strcmp(ids(:, 1), name)), '%s: lists %s', name, strjoin(unique(ids(:, 1))', ', '));
  assert(all(ismember({'nrhs', 'nlhs', 'badClass', 'badShape'}, ids(:, 2))), '%s: errors missing', name);

  [passed, total] = test(fullfile(mex_dir, [name '.m']), 'quiet');
  assert(total > 0 && passed == total, '%s: %d of %d help tests pass', name, passed, total);
end
printf('test_help: all passed (%s)\n', strjoin(functions, ', '));
