function assert_bits(actual, expected, what)
  % Exact equality: same shape, same bit patterns, any NaN equal to any NaN.
  if (! isequal(size(actual), size(expected)))
    error('test:shape', '%s: size %s, expected %s', what, mat2str(size(actual)), mat2str(size(expected)));
  end
  a = actual(:); e = expected(:);
  both_nan = isnan(a) & isnan(e);
  differ = find((typecast(a, 'uint64') != typecast(e, 'uint64')) & ! both_nan, 1);
  if (! isempty(differ))
    error('test:bits', '%s: element %d is %.17g, expected %.17g', what, differ, a(differ), e(differ));
  end
end
