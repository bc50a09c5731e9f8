function logL = mixtureLogLikelihoods(data, c)
% log L(i, k), N x C: the log likelihood of each of DATA's tokens under components 1..C,
% looked up as mixstep looks them up. They are the same at every E-step, so each process
% takes them once, for the objective's exact sum.
  n = size(data.tokenKeys, 1);
  logL = zeros(n, c);
  for k = 1:c
    t = data.likelihoods{k};
    if mod(k, 2)
      index = (4 - 1) * rows(t) + double(data.profileKeys(:, 3));
    else
      index = (double(data.tokenKeys(:, 2)) - 1) * rows(t) + double(data.tokenKeys(:, 1));
    end
    logL(:, k) = log(reshape(t(index), [], 1));
  end
end
