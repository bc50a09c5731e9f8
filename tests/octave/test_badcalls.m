% Every MEX function sent a wide set of malformed calls in one Octave session:
% each must raise an error named kernel:mnemonic while Octave keeps running,
% and the valid call must still give its result afterwards. Legal degenerate
% calls must run and return outputs of the designed size.
1;

function outs = run_call(kernel, args, nout)
  % Calls kernel asking for nout outputs (0: none, the result goes to ans).
  fn = str2func(kernel);
  outs = cell(1, nout);
  if (nout == 0)
    fn(args{:});
  else
    [outs{:}] = fn(args{:});
  end
end

function expect_named(kernel, mnemonic, args, nout, what)
  % The call must raise kernel:mnemonic, or kernel:<any mnemonic> when mnemonic is ''.
  try
    run_call(kernel, args, nout);
  catch err
    id = err.identifier;
    named = ! isempty(regexp(id, ['^' kernel ':[A-Za-z]+$'], 'once'));
    if (! named || (! isempty(mnemonic) && ! strcmp(id, [kernel ':' mnemonic])))
      error('test:wrongError', '%s %s: expected %s:%s, got "%s" (%s)', kernel, what, kernel, ...
            mnemonic, id, err.message);
    end
    return;
  end
  error('test:noError', '%s %s: the call returned', kernel, what);
end

function variants = wrong_classes(x)
  % x in other classes, and as sparse, complex, cell, struct and function handle.
  d = double(x);
  candidates = {d, single(d), int32(d), uint8(d), int64(d), d != 0, repmat('a', size(d)), sparse(d), ...
         complex(d), {x}, struct('v', {x}), @sin};
  variants = {};
  for k = 1:numel(candidates)
    v = candidates{k};
    if (! (strcmp(class(v), class(x)) && isreal(v) && ! issparse(v)))
      variants{end + 1} = v;
    end
  end
end

function cases = bad_calls(k)
  % Rows {mnemonic, arguments, output count, description} for kernel description k.
  base = k.base;
  cases = {'nrhs', base(1:end - 1), 1, 'one input too few'
           'nrhs', [base, {1}], 1, 'one input too many'
           'nrhs', {}, 1, 'no inputs'
           'nlhs', base, k.nout + 1, 'one output too many'};
  for input = setdiff(1:numel(base), k.any)
    variants = wrong_classes(base{input});
    for j = 1:numel(variants)
      a = base; a{input} = variants{j};
      cases(end + 1, :) = {'badClass', a, 1, sprintf('input %d as %s', input, class(variants{j}))};
    end
  end
  for j = 1:rows(k.replaced)
    [input, value, mnemonic, what] = k.replaced{j, :};
    a = base; a{input} = value;
    cases(end + 1, :) = {mnemonic, a, 1, what};
  end
  % Key cells: {input, row, column, one past the table, mnemonic}. An int32
  % table converts as Octave does: NaN to 0, 1e12 and Inf to intmax.
  for j = 1:rows(k.keys)
    [input, r, c, past, mnemonic] = k.keys{j, :};
    for value = [0, -1, past, 1e12, NaN, Inf, -Inf]
      a = base; a{input}(r, c) = value;
      cases(end + 1, :) = {mnemonic, a, 1, sprintf('input %d (%d, %d) = %g', input, r, c, value)};
    end
  end
end

function k = rowshare_calls()
  obs = [1 0 1 0 1; 2 0 1 0 1];
  seg = int32([1 2 0 0]);
  w = [1; 3];
  k.name = 'rowshare';
  k.nout = 1;
  k.base = {obs, 1, seg, w};
  k.any = 2;
  k.replaced = {
    1, obs(:, 1:4),               'badShape',   'four observation columns'
    3, seg(:, 1:3),               'badShape',   'three segment columns'
    2, [1; 1],                    'badShape',   'two segments in input 2, one row in input 3'
    3, [seg; seg],                'badShape',   'two segment rows, one segment in input 2'
    3, int32([2 2 0 0]),          'badSegment', 'segment past the last row'
    3, int32([-5 7 0 1]),         'badSegment', 'segment before the first row'
    3, int32([intmax intmax 0 0]), 'badSegment', 'segment end past 2^31'
    1, zeros(2^31, 0),            'tooLarge',   '2^31 observation rows'
    2, zeros(2^31, 0),            'tooLarge',   '2^31 segments'
    4, zeros(0, 2^31),            'tooLarge',   '2^31 weight columns'
  };
  k.keys = {1, 1, 1, 3, 'badKey'; 1, 2, 1, 3, 'badKey'; 1, 1, 3, 2, 'badKey'; 1, 2, 3, 2, 'badKey'
            3, 1, 1, 3, 'badSegment'};
  % {arguments, output count, size of output 1, description}
  k.legal = {
    {obs, zeros(0, 1), zeros(0, 4, 'int32'), w}, 1, [2 5], 'no segments'
    {zeros(0, 5), zeros(0, 1), zeros(0, 4, 'int32'), zeros(0, 0)}, 1, [0 5], 'no rows, no weights'
    {obs, [1; 1], int32([1 0 0 0; 99 -3 0 1]), zeros(0, 0)}, 1, [2 5], 'empty segments anywhere'
    {obs, 1, seg, [0; 0]}, 1, [2 5], 'weights adding up to zero'
    {obs, 1, seg, [Inf; NaN]}, 0, [2 5], 'non-finite weights, no output asked for'
    {[NaN 0 -1 0 0; 1e12 0 Inf 0 2], 1, int32([1 2 0 1]), zeros(0, 0)}, 1, [2 5], 'no eligible row'
    {obs, {1}, seg, w}, 1, [2 5], 'a cell as input 2'
    {obs, struct('a', 1), seg, w}, 1, [2 5], 'a struct as input 2'
    {obs, sparse(1), seg, w}, 1, [2 5], 'a sparse input 2'
  };
end

function k = mixstep_calls()
  old = [7 8 0.1 0.2 0.1 0.2 0.2 0.2; 1 2 0.3 0.1 0.1 0.1 0.2 0.2];
  keys = int32([1 1; 2 2]);
  pkeys = int32([0 0 1; 0 0 2]);
  pair = [0.5 0.25; 0.125 2];
  profile = [zeros(2, 3), [0.5; 0.25]];
  k.name = 'mixstep';
  k.nout = 5;
  k.base = {old, zeros(2, 6), keys, pair, profile, zeros(2, 6), zeros(2, 1), pair, pkeys, pair, profile, profile};
  k.any = 2;
  k.replaced = {
    1, old(:, 1),          'badShape', 'one membership column'
    1, [old, old(:, 1)],   'badShape', 'nine membership columns'
    1, old(1, :),          'badShape', 'one membership row, two tokens'
    2, zeros(2, 5),        'badShape', 'five group total columns for six components'
    3, keys(:, 1),         'badShape', 'token keys of one column'
    9, pkeys(:, 1:2),      'badShape', 'profile keys of two columns'
    9, pkeys(1, :),        'badShape', 'one profile key row, two tokens'
    5, profile(:, 1:3),    'badShape', 'three profile columns in input 5'
    12, profile(:, 1:3),   'badShape', 'three profile columns in input 12'
    11, profile(1, :),     'badShape', 'one profile row in input 11, two in input 5'
    10, pair(1, :),        'badShape', 'one pair row in input 10, two in input 4'
    8, [pair; pair],       'badShape', 'four pair rows in input 8, two in input 4'
    6, zeros(2, 5),        'badShape', 'five log weight columns for six components'
    6, zeros(3, 6),        'badShape', 'three log weight rows, two groups'
    7, 0,                  'badShape', 'one log normaliser, two groups'
    10, pair(:, 1),        'badKey',   'colKey 2 past one pair column'
    1, zeros(2^31, 0),     'tooLarge', '2^31 membership rows'
    2, zeros(2^31, 0),     'tooLarge', '2^31 groups'
  };
  k.keys = {3, 1, 1, 3, 'badKey'; 3, 2, 1, 3, 'badKey'; 3, 2, 2, 3, 'badKey'; 9, 1, 3, 3, 'badKey'
            9, 2, 3, 3, 'badKey'};
  b = k.base;
  k.legal = {
    [{zeros(0, 8), zeros(2, 6), zeros(0, 2, 'int32')}, b(4:8), {zeros(0, 3, 'int32')}, b(10:12)], ...
      5, [0 8], 'no tokens'
    [{old(:, 1:2)}, b(2:3), {[], []}, b(6:8), {pkeys}, {[], [], []}], 2, [2 2], 'no component in use'
    [{[old; old]}, {zeros(3, 7)}, {[keys; keys]}, b(4:5), {zeros(3, 6), zeros(3, 1)}, b(8), ...
      {[pkeys; pkeys]}, b(10:12)], 1, [4 8], 'a group no token names'
    [b(1:3), {zeros(2, 2)}, {zeros(2, 4)}, b(6:12)], 5, [2 8], 'zero likelihoods'
    [{[old(:, 1:2), zeros(2, 6)]}, b(2:12)], 5, [2 8], 'zero old memberships'
    [b(1:5), {[800 * ones(2, 3), -800 * ones(2, 3)]}, b(7:12)], 5, [2 8], 'exponentials overflowing and underflowing'
    [b(1), {cell(2, 6)}, b(3:12)], 0, [2 8], 'a cell as input 2, no output asked for'
  };
end

function k = driftgrad_calls(name, m0)
  % The worked example, its segment record repeated on m0 rows; the last row
  % is the one broken.
  obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
  coef = repmat([0 0 1 1], m0, 1);
  seg = repmat(int32([1 3 2 0 0]), m0, 1);
  k.name = name;
  k.nout = 2;
  k.base = {zeros(m0, 1), obs, coef, seg, int32(3), [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4]};
  k.any = 1;
  with_last = @(record) [seg(1:end - 1, :); int32(record)];
  k.replaced = {
    2, obs(:, 1:4),               'badShape',   'four observation columns'
    3, coef(:, 1:3),              'badShape',   'three coefficient columns'
    4, seg(:, 1:4),               'badShape',   'four segment columns'
    1, zeros(m0 + 1, 1),          'badShape',   'input 1 with a row more than inputs 3 and 4'
    3, [coef; coef],              'badShape',   'coefficient rows differ from input 1'
    4, [seg; seg],                'badShape',   'segment rows differ from input 1'
    5, zeros(0, 1, 'int32'),      'badShape',   'no R'
    5, int32(0),                  'badShape',   'R = 0'
    8, [],                        'badShape',   'no sigma2'
    9, [],                        'badShape',   'no mu'
    4, with_last([2 3 3 0 0]),    'badSegment', 'segment past the last row'
    4, with_last([intmax intmax intmax 0 0]), 'badSegment', 'segment end past 2^31'
    4, with_last([1 0 1 0 0]),    'badTarget',  'segment without rows'
    4, with_last([1 2 3 0 0]),    'badTarget',  'target past the segment'
    4, with_last([1 3 3 0 1]),    'badTarget',  'ineligible target in eligible-only mode'
    7, [1; 2],                    'badKey',     'values too short for row 3'
    10, [1; 3],                   'badKey',     'weights too short for row 3'
    6, 0,                         'badKey',     'second-block shares too short for the target'
    1, zeros(2^31, 0),            'tooLarge',   '2^31 segment rows'
  };
  k.keys = {2, 1, 1, 4, 'badKey'; 2, 3, 1, 4, 'badKey'; 2, 2, 3, 2, 'badKey'; 2, 3, 3, 2, 'badKey'
            4, m0, 1, 4, ''; 4, m0, 2, 4, ''; 4, m0, 3, 4, 'badTarget'};
  b = k.base;
  with = @(input, value) [b(1:input - 1), {value}, b(input + 1:end)];
  k.legal = {
    with(8, 0), 2, [2 m0], 'sigma2 = 0'
    with(10, [0; 0; 0]), 2, [2 m0], 'weights adding up to zero'
    with(6, [0; -1; 0]), 2, [2 m0], 'negative second-block share'
    with(2, [obs(:, 1:3), [0; 0; 0], obs(:, 5)]), 1, [2 m0], 'zero first-block share'
    with(4, repmat(int32([2 1 2 1 0]), m0, 1)), 0, [2 m0], 'the target alone, no output asked for'
    with(3, zeros(m0, 4)), 2, [2 m0], 'coefficients 0'
    with(1, repmat({1}, m0, 1)), 2, [2 m0], 'a cell as input 1'
  };
end

descriptions = {rowshare_calls(), mixstep_calls(), driftgrad_calls('driftgrad', 1), ...
                driftgrad_calls('driftgradbatch', 2)};
batch_none = driftgrad_calls('driftgradbatch', 0);
descriptions{4}.legal(end + 1, :) = {batch_none.base, 2, [2 0], 'no segment rows'};
for d = 1:numel(descriptions)
  k = descriptions{d};
  before = run_call(k.name, k.base, k.nout);
  cases = bad_calls(k);
  for j = 1:rows(cases)
    expect_named(k.name, cases{j, 1}, cases{j, 2}, cases{j, 3}, cases{j, 4});
  end
  % Octave is still running, and the kernel still gives the same bits.
  after = run_call(k.name, k.base, k.nout);
  for j = 1:k.nout
    assert_bits(after{j}, before{j}, sprintf('%s output %d after the bad calls', k.name, j));
  end
  for j = 1:rows(k.legal)
    [args, nout, dims, what] = k.legal{j, :};
    outs = run_call(k.name, args, nout);
    if (nout > 0 && ! isequal(size(outs{1}), dims))
      error('test:shape', '%s %s: output 1 is %s, expected %s', k.name, what, mat2str(size(outs{1})), ...
            mat2str(dims));
    end
  end
  printf('test_badcalls: %s: %d bad calls raised their errors, %d legal calls ran\n', k.name, ...
         rows(cases), rows(k.legal));
end
printf('test_badcalls: all passed\n');
