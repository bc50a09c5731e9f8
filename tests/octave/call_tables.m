function descriptions = call_tables()
  % Every kernel's table of calls for the bad-call tests, one struct per
  % kernel: name, nout (its outputs), base (a valid call), bad (rows
  % {mnemonic, arguments, output count, description}: calls that must raise
  % kernel:mnemonic) and legal (rows {arguments, output count, size of output
  % 1, description}: degenerate calls that must run).
  descriptions = {rowshare_calls(), mixstep_calls(), driftgrad_calls('driftgrad', 1), ...
                  driftgrad_calls('driftgradbatch', 2)};
  batch_none = driftgrad_calls('driftgradbatch', 0);
  descriptions{4}.legal(end + 1, :) = {batch_none.base, 2, [2 0], 'no segment rows'};
  for d = 1:numel(descriptions)
    descriptions{d}.bad = bad_calls(descriptions{d});
  end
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
  % Every input, of any class, as an array of 3 dimensions.
  for input = 1:numel(base)
    a = base; a{input} = repmat(base{input}, [1 1 2]);
    cases(end + 1, :) = {'badShape', a, 1, sprintf('input %d of 3 dimensions', input)};
  end
  for j = 1:rows(k.replaced)
    [input, value, mnemonic, what] = k.replaced{j, :};
    a = base; a{input} = value;
    cases(end + 1, :) = {mnemonic, a, 1, what};
  end
  % Key cells: {input, row, column, one past the table, mnemonic}, the
  % mnemonic one for every value or a list of one per value. An int32 table
  % converts as Octave does: NaN to 0, 1e12 and Inf to intmax, -Inf to intmin.
  values = [0, -1, NaN, 1e12, NaN, Inf, -Inf];
  for j = 1:rows(k.keys)
    [input, r, c, past, mnemonics] = k.keys{j, :};
    values(3) = past;
    if (ischar(mnemonics))
      mnemonics = repmat({mnemonics}, size(values));
    end
    for v = 1:numel(values)
      a = base; a{input}(r, c) = values(v);
      cases(end + 1, :) = {mnemonics{v}, a, 1, sprintf('input %d (%d, %d) = %g', input, r, c, values(v))};
    end
  end
  % Whole calls, each named by its arguments.
  for j = 1:rows(k.calls)
    cases(end + 1, :) = {k.calls{j, 1}, k.calls{j, 2}, 1, sprintf('call %d of the list', j)};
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
  % Six columns, rows 1 and 2 eligible and not.
  o = [1 11 1 -1 1 99; 2 12 1 -2 0 99];
  k.calls = {
    'nrhs',       {o, 1, seg}
    'badClass',   {int32(o), 1, seg, w}
    'badClass',   {o, 1, double(seg), w}
    'badClass',   {o, 1, seg, single(w)}
    'badClass',   {o, 1, seg, sparse(w)}
    'badClass',   {complex(o), 1, seg, w}
    'badClass',   {{o}, 1, seg, w}
    'badShape',   {o(:, 1:4), 1, seg, w}
    'badShape',   {o, [1; 1], seg, w}
    'badShape',   {o, 1, seg(:, 1:3), w}
    'badSegment', {o, 1, int32([2 2 0 0]), w}
    'badSegment', {o, 1, int32([0 1 0 0]), w}
    'badSegment', {o, 1, int32([intmax('int32') intmax('int32') 0 0]), w}
    'badKey',     {[0 0 1 0 1; o(2, 1:5)], 1, seg, w}
    'badKey',     {[3 0 1 0 1; o(2, 1:5)], 1, seg, w}
    'badKey',     {[NaN 0 1 0 1; o(2, 1:5)], 1, seg, w}
    'badKey',     {[1 0 2 0 1; o(2, 1:5)], 1, seg, w}
    'badKey',     {[1 0 -1 0 1; o(2, 1:5)], 1, seg, w}
    'badKey',     {[1 0 1e12 0 1; o(2, 1:5)], 1, seg, w}
    'badKey',     {[1 0 Inf 0 1; o(2, 1:5)], 1, seg, w}
    % The pair element (colKey - 1) * R + rowKey = 9 lies past the 6 of R = 3 rows.
    'badKey',     {[1 0 1 0 1; 2 0 1 0 1; 3 0 3 0 1], 1, int32([1 3 0 0]), [1 2; 3 4; 5 6]}
  };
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
  k.nout = 9;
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
  % The help's worked case: K = 4, one token of group 2 of 2.
  L1 = NaN(3, 4); L1(2, 4) = 1;
  a = {[7 8 0.5 0.5], zeros(2, 3), int32([2 2]), zeros(2, 0), L1, [NaN NaN; 0 0], [NaN; 0], ...
       [], int32([0 0 2]), [NaN NaN; NaN 3], [], []};
  with = @(input, value) [a(1:input - 1), {value}, a(input + 1:end)];
  k.calls = {
    'nrhs',     a(1:11)
    'nrhs',     [a, {1}]
    'badClass', with(1, int32(a{1}))
    'badClass', with(3, double(a{3}))
    'badClass', with(9, double(a{9}))
    'badClass', with(10, single(a{10}))
    'badClass', with(6, complex(a{6}))
    'badClass', with(5, sparse(a{5}))
    'badClass', with(7, {a{7}})
    'badClass', with(12, 'text')
    'badShape', with(1, 7)
    'badShape', with(1, [7 8 0.5 0.5; 1 2 3 4])
    'badShape', with(1, zeros(1, 9))
    'badShape', with(3, int32(2))
    'badShape', with(3, int32([2; 2]))
    'badShape', with(9, int32([0 2]))
    'badShape', with(9, int32([0 0 2; 0 0 2]))
    'badShape', with(2, zeros(2, 1))
    'badShape', with(6, zeros(3, 2))
    'badShape', with(6, zeros(2, 1))
    'badShape', with(7, 0)
    'badShape', with(10, ones(3, 2))
    'badShape', with(5, ones(3, 3))
    'tooLarge', with(2, zeros(2^31, 0))
    'badKey',   with(3, int32([0 2]))
    'badKey',   with(3, int32([3 2]))
    'badKey',   with(3, int32([2 0]))
    'badKey',   with(3, int32([2 3]))
    'badKey',   with(9, int32([0 0 0]))
    'badKey',   with(9, int32([0 0 4]))
    % groupKey 2 passes V = 2 but not R = 1.
    'badKey',   [a(1:3), {zeros(1, 0)}, a(5:9), {[NaN NaN]}, a(11:12)]
  };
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
  % firstRow 0, -1, 4, intmax, 0, intmax, intmin: never inside the 3 rows.
  % rowCount 0, -1, 0, intmin: no rows, so no target; 4 and intmax: past row 3.
  k.keys = {2, 1, 1, 4, 'badKey'; 2, 3, 1, 4, 'badKey'; 2, 2, 3, 2, 'badKey'; 2, 3, 3, 2, 'badKey'
            4, m0, 1, 4, 'badSegment'
            4, m0, 2, 4, {'badTarget', 'badTarget', 'badSegment', 'badSegment', 'badTarget', 'badSegment', 'badTarget'}
            4, m0, 3, 4, 'badTarget'};
  k.calls = driftgrad_listed();
  if (strcmp(name, 'driftgrad'))
    % No segment row at all: driftgrad has no row 1 to read.
    k.calls(end + 1, :) = {'badShape', [{zeros(0, 1), obs, zeros(0, 4), zeros(0, 5, 'int32')}, k.base(5:10)]};
  end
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

function calls = driftgrad_listed()
  % Calls on the worked example with one segment row, for both kernels.
  obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
  base = {1, obs, [0 0 1 1], int32([1 3 2 0 0]), int32(3), [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4]};
  with = @(varargin) driftgrad_with(base, varargin{:});
  calls = {
    'nrhs',       base(1:9)
    'nrhs',       [base, {1}]
    'badClass',   with(2, int32(obs))
    'badClass',   with(2, complex(obs))
    'badClass',   with(3, single([0 0 1 1]))
    'badClass',   with(4, [1 3 2 0 0])
    'badClass',   with(5, 3)
    'badClass',   with(5, int64(3))
    'badClass',   with(6, sparse([0; 0.25; 0]))
    'badClass',   with(7, {1, 2, 4})
    'badClass',   with(8, true)
    'badClass',   with(9, 'a')
    'badClass',   with(10, int32([1; 3; 4]))
    'badShape',   with(2, obs(:, 1:4))
    'badShape',   with(3, [0 0 1 1; 0 0 1 1])
    'badShape',   with(3, [0 0 1])
    'badShape',   with(4, int32([1 3 2 0 0; 1 3 2 0 0]))
    'badShape',   with(4, int32([1 3 2 0]))
    'badShape',   with(5, zeros(0, 1, 'int32'))
    'badShape',   with(8, [])
    'badShape',   with(9, zeros(1, 0))
    'badShape',   with(5, int32(0))
    'badSegment', with(4, int32([0 3 2 0 0]))
    'badSegment', with(4, int32([2 3 2 0 0]))
    'badSegment', with(4, int32([intmax('int32') intmax('int32') 2 0 0]))
    'badTarget',  with(4, int32([1 0 1 0 0]))
    'badTarget',  with(4, int32([1 -2 1 0 0]))
    'badTarget',  with(4, int32([2 2 1 0 0]))
    'badTarget',  with(4, int32([1 2 3 0 0]))
    'badTarget',  with(4, int32([1 3 3 0 1]))
    'badTarget',  with(4, int32([1 3 3 1 1]))
    'badKey',     with(2, [0 0 1 0 1; obs(2:3, :)])
    'badKey',     with(2, [obs(1:2, :); 4 0 1 0 0])
    'badKey',     with(2, [NaN 0 1 0 1; obs(2:3, :)])
    'badKey',     with(2, [1 0 -1 0 1; obs(2:3, :)])
    'badKey',     with(2, [1 0 Inf 0 1; obs(2:3, :)])
    'badKey',     with(2, [1 0 1e12 0 1; obs(2:3, :)])
    'badKey',     with(2, [obs(1:2, :); NaN 0 1 0 0], 4, int32([1 3 2 0 1]))
    'badKey',     with(2, [obs(1:2, :); 3 0 3 0 0])
    'badKey',     with(7, [1; 2])
    'badKey',     with(10, [1; 3])
    'badKey',     with(6, 0)
  };
end

function a = driftgrad_with(a, varargin)
  for k = 1:2:numel(varargin)
    a{varargin{k}} = varargin{k + 1};
  end
end
