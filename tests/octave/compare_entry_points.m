function compare_entry_points(native_dir, mex_dir)
  % The .oct files of native_dir and the MEX files of mex_dir in one session,
  % on the same calls: random calls of every kernel in every mode, some with a
  % key broken, and every call of the bad-call tables. Both entry points must
  % return the same bits or raise the same error (identifier and message),
  % and leave their inputs as they were.
  rand('seed', 5); randn('seed', 5);
  calls = [random_calls(); table_calls(); form_calls()];
  outcomes = {calls_through(native_dir, '.oct', calls), calls_through(mex_dir, '.mex', calls)};
  errors = 0;
  for c = 1:rows(calls)
    what = sprintf('%s, %s', calls{c, 1}, calls{c, 4});
    native = outcomes{1}(c);
    mex = outcomes{2}(c);
    assert(strcmp(native.id, mex.id) && strcmp(native.message, mex.message), ...
           '%s: .oct raised "%s" (%s), .mex "%s" (%s)', what, native.id, native.message, mex.id, mex.message);
    errors += ! isempty(native.id);
    assert(numel(native.outs) == numel(mex.outs), '%s: %d outputs and %d', what, numel(native.outs), ...
           numel(mex.outs));
    for j = 1:numel(native.outs)
      assert(isa(native.outs{j}, 'double') && isreal(native.outs{j}) && ! issparse(native.outs{j}), ...
             '%s: output %d of the .oct file is not a real full double array', what, j);
      assert_bits(native.outs{j}, mex.outs{j}, sprintf('%s: output %d', what, j));
    end
  end
  printf('compare_entry_points: %d calls, %d of them errors, the same from .oct and .mex\n', rows(calls), errors);
end

function calls = random_calls()
  % Rows {kernel, arguments, output count, description}.
  calls = cell(0, 4);
  for trial = 1:20
    a = random_rowshare_call(200, 13, 9, 40);
    calls(end + 1, :) = {'rowshare', a, mod(trial, 2), sprintf('random trial %d', trial)};
    a{1}(randi(200), 3 * randi(2) - 2) = 1e6 * randn();   % a key out of range, if the row is looked up
    calls(end + 1, :) = {'rowshare', a, 1, sprintf('random trial %d, a key broken', trial)};
  end
  shapes = {300, 7, 9, 11, true; 300, 7, 5, 500, false; 25, 400, 300, 3, true};
  for s = 1:rows(shapes)
    [n, V, R, P, sorted] = shapes{s, :};
    for K = 2:8
      for degenerate = [false true]
        a = random_mixstep_call(n, K, V, R, P, sorted, degenerate);
        what = sprintf('shape %d, K = %d, degenerate %d', s, K, degenerate);
        calls(end + 1, :) = {'mixstep', a, mod(K + 3 * degenerate, 10), what};   % 0 to 9 outputs
        a{3 + 6 * (K > 4)}(randi(n), 1 + 2 * (K > 4)) = -randi(3);   % a key out of range
        calls(end + 1, :) = {'mixstep', a, 5, [what ', a key broken']};
      end
    end
  end
  for trial = 1:40
    [a, r] = random_driftgrad_call(1, trial);
    calls(end + 1, :) = {'driftgrad', a, 1 + mod(trial, 2), sprintf('random trial %d', trial)};
    a{7} = a{7}(1:end - r);   % values too short for a row in the last column
    calls(end + 1, :) = {'driftgrad', a, 2, sprintf('random trial %d, values short', trial)};
  end
  for trial = 1:8
    [a, r] = random_driftgrad_call(60, trial);
    calls(end + 1, :) = {'driftgradbatch', a, 2, sprintf('random trial %d', trial)};
    a{4}(randi(60), 3) = 0;   % a target outside its segment
    calls(end + 1, :) = {'driftgradbatch', a, 2, sprintf('random trial %d, a target broken', trial)};
  end
end

function calls = form_calls()
  % driftgrad with an input in each of the other forms Octave holds double
  % values in, which the .oct files read otherwise than full matrices and
  % scalars: a range, a diagonal matrix, an N-D array (its trailing
  % dimensions one column count) and a lazy index.
  obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
  base = {1, obs, [0 0 1 1], int32([1 3 2 0 0]), int32(3), [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4]};
  % The same tables as single rows, their keys swapped.
  across = base;
  across([2 5 6 7 10]) = {obs(:, [3 2 1 4 5]), int32(1), [0 0.25 0], [1 2 4], [1 3 4]};
  forms = {base, 1, 1:5, 'double_range', 'a range of counts'
           across, 7, 1:3, 'double_range', 'a range of values'
           base, 10, diag([1 3 4]), 'diagonal matrix', 'diagonal weights'
           base, 7, reshape(repmat([1; 2; 4], 4, 1), 3, 2, 2), 'matrix', 'values in three dimensions'
           base, 6, find([true; true; true]), 'lazy_index', 'a lazy index of shares'};
  calls = cell(0, 4);
  for f = 1:rows(forms)
    [a, input, value, type, what] = forms{f, :};
    a{input} = value;
    assert(strcmp(typeinfo(a{input}), type), '%s: held as %s, not %s', what, typeinfo(a{input}), type);
    calls(end + 1, :) = {'driftgrad', a, 2, what};
  end
end

function calls = table_calls()
  % Every bad and every legal call of the bad-call tests.
  calls = cell(0, 4);
  descriptions = call_tables();
  for d = 1:numel(descriptions)
    k = descriptions{d};
    calls = [calls; repmat({k.name}, rows(k.bad), 1), k.bad(:, 2:4)];
    calls = [calls; repmat({k.name}, rows(k.legal), 1), k.legal(:, [1 2 4])];
  end
end

function outcomes = calls_through(folder, ext, calls)
  % Every call with folder first on the path, so that its files are the
  % functions: what each returned or raised, its inputs checked unchanged.
  addpath(folder);
  restore = onCleanup(@() rmpath(folder));
  outcomes = struct('outs', {}, 'id', {}, 'message', {});
  for c = 1:rows(calls)
    [kernel, args, nout, what] = calls{c, :};
    assert(strcmp(which(kernel), fullfile(folder, [kernel ext])), '%s is %s, not in %s', kernel, ...
           which(kernel), folder);
    saved = cellfun(@bits_of, args, 'UniformOutput', false);
    outcome = struct('outs', {{}}, 'id', '', 'message', '');
    try
      if (nout == 0)
        feval(kernel, args{:});
        outcome.outs = {ans};
      else
        outcome.outs = call_asking(str2func(kernel), args, nout);
      end
    catch err
      outcome.id = err.identifier;
      outcome.message = err.message;
    end
    assert(isequal(cellfun(@bits_of, args, 'UniformOutput', false), saved), ...
           '%s, %s: the %s file changed an input', kernel, what, ext);
    outcomes(c) = outcome;
  end
end

function b = bits_of(x)
  % A copy of the bits of a numeric input (a new array, never shared with x).
  b = {};
  if (isnumeric(x) && isreal(x) && ! issparse(x))
    bytes = zeros(0, 1, 'uint8');
    if (! isempty(x))
      bytes = typecast(x(:), 'uint8');
    end
    b = {class(x), size(x), bytes};
  end
end
