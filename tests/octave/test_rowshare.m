% rowshare loaded by Octave: exact results, random agreement.
1;

function [obs, seg] = table_of(keys, eligible, modes, firsts, counts)
  n = numel(keys);
  obs = [keys(:), (1:n)' + 10, ones(n, 1), -(1:n)', eligible(:), repmat(99, n, 1)];
  seg = int32([firsts(:), counts(:), zeros(numel(firsts), 1), modes(:)]);
end

% Worked cases.
[obs, seg] = table_of([1 2], [1 1], 0, 1, 2);
out = rowshare(obs, zeros(1, 0), seg, [1; 3]);
assert_bits(out(:, 4), [0.25; 0.75], 'weights 1 and 3');
assert_bits(out(:, [1 2 3 5]), obs(:, [1 2 3 5]), 'copied columns');
assert_bits(out(:, 6), [0; 0], 'column 6 zero');
out = rowshare(obs, 1, seg, [2; -2]);
assert_bits(out(:, 4), [Inf; -Inf], 'opposite weights');
out = rowshare(obs, 1, seg, [0; 0]);
assert_bits(out(:, 4), [NaN; NaN], 'zero weights');
[obs, seg] = table_of([1 2 3], [1 0 1], 1, 1, 3);
out = rowshare(obs, 1, seg, [1; 5; 3]);
assert_bits(out(:, 4), [0.25; -2; 0.75], 'eligible-only');
[obs, seg] = table_of([1 2 3 4], [0 2 NaN 1 + 2^-52], 1, 1, 4);
out = rowshare(obs, 1, seg, [1; 1; 1; 1]);
assert_bits(out(:, 1:5), obs(:, 1:5), 'no eligible row');
[obs, seg] = table_of([1 2 3], [1 1 1], [0 0], [1 2], [2 2]);
out = rowshare(obs, [1; 1], seg, [1; 1; 3]);
assert_bits(out(:, 4), [0.5; 0.25; 0.75], 'overlapping segments');
[obs, seg] = table_of([1 2 3], [1 1 1], [0 7 -3], [1 3 2], [0 -3 1]);
out = rowshare(obs, zeros(3, 1), seg, [1; 1; 3]);
assert_bits(out(:, 4), [0; 1; 0], 'empty segments and a one-row segment');
out = rowshare(obs, zeros(0, 1), zeros(0, 4, 'int32'), [1; 1; 3]);
assert_bits(out, zeros(3, 6), 'no segments');
[obs, seg] = table_of([1.9 2.5], [1 1], 0, 1, 2);
out = rowshare(obs, 1, seg, [1; 3]);
assert_bits(out(:, 4), [0.25; 0.75], 'fractional keys');
rowshare(obs, 1, seg, [1; 3]);  % no output asked for: goes to ans
assert_bits(ans(:, 4), [0.25; 0.75], 'ans');

% Random data against the plain evaluation, both modes, overlaps, any weights.
rand('seed', 7); randn('seed', 7);
for trial = 1:20
  a = random_rowshare_call(200, 13, 9, 40);
  assert_bits(rowshare(a{:}), reference_rowshare(a{1}, rows(a{2}), a{3:4}), sprintf('random trial %d', trial));
end

% An ineligible row of an eligible-only segment is not looked up: any key goes.
out = rowshare([1 0 1 0 1; NaN 0 -5 4 0], 1, int32([1 2 0 1]), [1; 3]);
assert_bits(out(:, 4), [1; 4], 'keys of rows not looked up');
printf('test_rowshare: all passed\n');
